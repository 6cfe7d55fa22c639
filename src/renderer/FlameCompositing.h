#pragma once

// Heat becomes colour here and is laid onto the destination that the
// transition stage or the clearing prepared. Heat 155 is the brightest;
// hotter and cooler cells darken, so tongue cores glow and fringes fade.

#include "renderer/ColorTable.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace torvik {

struct CompositeInputs {
    std::uint8_t maskType = 0;
    std::uint8_t alpha = 0; // colours this bright and brighter are fully opaque
    bool useGlow = false;
    // A picture laid out as the destination that the flame layer is laid
    // over as it is composed (layPixelOver), for a destination that counts
    // as cleared; empty for none. Every pixel of the frame's rows shows it,
    // row 0 and the pixels past the picture too.
    std::span<const std::uint8_t> under{};
};

// The brightness index of a heat value, 0 dark to 255 brightest.
int brightnessIndex(std::uint8_t heat);

// What a heat value looks like: its colour, the brightest of its channels
// and its weight w.
struct FlameLook {
    ColorEntry colour{};
    int brightest = 0;
    float w = 0.0f;
};

FlameLook flameLook(std::uint8_t heat, const ColorTable& colorTable, std::uint8_t alpha);

// One flame onto one destination pixel: blended into an opaque pixel by its
// weight, written at full colour with its weight as alpha over a
// transparent one.
inline void paintFlame(std::uint8_t* pixel, const FlameLook& look)
{
    const float w = look.w;
    if (pixel[3] != 0) {
        for (std::size_t k = 0; k < 3; ++k)
            pixel[k] = std::uint8_t(float(pixel[k]) * (1.0f - w) + float(look.colour[k]) * w);
        pixel[3] = 255;
    } else {
        pixel[0] = look.colour[0];
        pixel[1] = look.colour[1];
        pixel[2] = look.colour[2];
        pixel[3] = std::uint8_t(float(look.brightest) * w + 0.5f);
    }
}

// Lay the flames of the heat plane onto rows 1 to height − 1 of the
// destination; pixel (x, y) shows plane cell (x + 2, y + 4). Over an opaque
// pixel a flame blends in by its weight; over a transparent one it is written
// at full colour with its weight as alpha, an un-premultiplied flame layer.
void composeFlames(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                   std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
                   const ColorTable& colorTable, const CompositeInputs& inputs);

} // namespace torvik
