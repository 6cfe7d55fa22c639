#pragma once

// Flames are coloured through a table of 256 entries indexed by brightness:
// 0 the dark rim of the fire, 255 its brightest core. The table comes either
// from the built-in fire palette or from a ramp over the four palette stops.

#include "effect/FilterParameters.h"

#include <array>
#include <cstdint>

namespace torvik {

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

extern const std::array<Rgb, 256> builtInFirePalette;

// One entry: blue, green, red and a fourth byte that stays 0, the byte
// order of a frame pixel.
using ColorEntry = std::array<std::uint8_t, 4>;
using ColorTable = std::array<ColorEntry, 256>;

// Fill entries 0 to 254 with colour c0 up to position s0, straight lines
// from c0 to c1 and from c1 to c2, a cubic that starts slowly from c2 toward
// c3, and c3 from s3 on. The fourth byte and entry 255 are left as they are.
void buildColorRamp(ColorTable& table, Colour c0, Colour c1, Colour c2, Colour c3, int s0, int s1, int s2, int s3);

// The colours of this frame's flames. The custom ramp runs from the bottom
// stop to the top one and is read back reversed, so the top stop colours the
// dark end; ramp is the renderer's own, kept between frames.
void buildColorTable(const FilterParameters& parameters, ColorTable& ramp, ColorTable& colorTable);

} // namespace torvik
