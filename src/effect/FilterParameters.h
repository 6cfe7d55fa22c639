#pragma once

// The one set of effect values that the renderer reads for the frame it
// draws. The key track fills it at every frame, the tab pages edit it, and
// resetToDefaults() gives the values a new effect starts with. Which field
// is keyed how, and where it lives in the key track, is the parameter table's
// business (ParameterTable.h).

#include <array>
#include <cstdint>

namespace torvik {

// A colour as 0x00BBGGRR: red in the lowest byte, the top byte 0.
using Colour = std::uint32_t;

constexpr std::uint8_t redOf(Colour c) { return std::uint8_t(c); }
constexpr std::uint8_t greenOf(Colour c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t blueOf(Colour c) { return std::uint8_t(c >> 16); }
constexpr Colour makeColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return Colour(red) | Colour(green) << 8 | Colour(blue) << 16;
}

// The values of the enumerated parameters.
enum MaskType : std::uint8_t { maskIn = 0, maskOut = 1, maskBoth = 2, maskContour = 3 };
enum EffectType : std::uint8_t { effectBlend = 0, effectPage = 1, effectGate = 2, effectHole = 3 };

struct FilterParameters {
    // Fire page
    std::uint8_t velocity = 0;
    std::uint8_t oxygen = 0;
    std::uint8_t turbulence = 0;
    std::uint8_t amplitude = 0;
    std::uint8_t speckle = 0;
    std::uint8_t density = 0;

    // Color page. Stop k (position and colour) belongs together; stop 0 is
    // the high end of the heat scale.
    std::uint8_t alpha = 0;
    Colour glowColor = 0;
    std::array<std::uint8_t, 4> paletteStops{};
    std::array<Colour, 4> paletteColors{};
    std::uint8_t useCustomPalette = 0;

    // Mask page
    std::uint8_t maskType = 0;
    std::uint8_t flameDirection = 0;
    std::uint8_t invert = 0;
    std::uint8_t useAlphaChannel = 0;
    std::uint8_t birth = 0;
    float rotationAngle = 0.0f;
    float rotationTilt = 0.0f;

    // Transitions page
    std::uint8_t useTransition = 0;
    std::uint8_t effectType = 0;
    std::uint8_t effectDirection = 0;
    std::uint8_t phase = 0;

    // Addition page
    std::uint8_t useSpark = 0;
    std::uint8_t sparkDensity = 0;
    std::uint8_t sparkHeight = 0;
    std::uint8_t sparkChaos = 0;
    std::uint8_t useGlow = 0;
    std::uint8_t glowSize = 0;
    std::uint8_t glowVolume = 0;
    std::uint8_t useDroplet = 0;
    std::uint8_t dropSize = 0;
    std::uint8_t dropDensity = 0;

    bool operator==(const FilterParameters&) const = default;
};

// Every field set to its default: what Reset, a first opening of the
// settings and a host without settings all start from.
void resetToDefaults(FilterParameters& parameters);
FilterParameters defaultParameters();

} // namespace torvik
