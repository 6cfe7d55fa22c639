#pragma once

// One pass of the heat field: every cell is carried one cell in the flame
// direction while blurred with its neighbours, then cooled, and the falling
// drops are laid over the result. The pass works in place, so the order in
// which cells are visited is part of the look.

#include "renderer/Random.h"

#include <cstdint>
#include <span>

namespace torvik {

struct HeatPassInputs {
    std::uint8_t oxygen = 0;         // cooling of hot cells
    std::uint8_t turbulence = 0;     // bound and threshold of the random cooling
    std::uint8_t flameDirection = 0; // 0 up, counter-clockwise to 7 up-right
    bool useDroplet = false;
};

// Draws one number before touching any cell. A direction outside 0 to 7
// moves nothing (the drops are still laid over).
void propagateHeat(std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
                   int planeHeight, const HeatPassInputs& inputs, Random& random);

} // namespace torvik
