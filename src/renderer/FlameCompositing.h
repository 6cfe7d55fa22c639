#pragma once

// Heat becomes colour here and is laid onto the destination that the
// transition stage or the clearing prepared. Heat 155 is the brightest;
// hotter and cooler cells darken, so tongue cores glow and fringes fade.

#include "renderer/ColorTable.h"

#include <cstdint>
#include <span>

namespace torvik {

struct CompositeInputs {
    std::uint8_t maskType = 0;
    std::uint8_t alpha = 0; // colours this bright and brighter are fully opaque
    bool useGlow = false;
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

// Lay the flames of the heat plane onto rows 1 to height − 1 of the
// destination; pixel (x, y) shows plane cell (x + 2, y + 4). Over an opaque
// pixel a flame blends in by its weight; over a transparent one it is written
// at full colour with its weight as alpha, an un-premultiplied flame layer.
void composeFlames(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                   std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
                   const ColorTable& colorTable, const CompositeInputs& inputs);

} // namespace torvik
