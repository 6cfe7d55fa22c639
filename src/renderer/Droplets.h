#pragma once

// Burning drops: rectangles of the mask copied into the droplet plane, which
// then slide down one row per step with a slight blur. Heat propagation lays
// them over the heat field, so they are coloured like flames.

#include "renderer/Random.h"

#include <cstdint>
#include <span>

namespace torvik {

struct DropInputs {
    std::uint8_t dropSize = 0;    // of a drop, in thousandths of the plane
    std::uint8_t dropDensity = 0; // new drops per step, from 1 up
    int offsetX = 0;              // where drops land from the mask cells they copy
    int offsetY = 0;
};

// The largest value a drop holds.
constexpr std::uint8_t dropCeiling = 200;

// One step over planes of the given columns and rows (row × columns + column): new drops
// on a grid of drop-sized cells, two draws each (column first), then the
// whole plane falls one row, each cell the average of the four above it.
void updateDroplets(int columns, int rows, std::span<const std::uint8_t> maskPlane,
                    std::span<std::uint8_t> dropletPlane, const DropInputs& inputs, Random& random);

} // namespace torvik
