#pragma once

// The drops of renderer/Droplets.h with their rectangles and their fall
// worked a row at a time. A step splits into its draws, which read no plane,
// and the painting of what they chose.

#include "renderer/Droplets.h"

#include <span>
#include <vector>

namespace torvik::optimised {

// The mask cells one drop copies: columns left to right and rows first to
// last, already cut to where both they and their targets may be raised.
struct DropRectangle {
    int left;
    int right;
    int firstRow;
    int lastRow;
};

// The draws of one step, with the drops that raise any cell appended to
// drops in order (not cleared).
void planDroplets(int columns, int rows, const DropInputs& inputs, Random& random, std::vector<DropRectangle>& drops);

// The planned drops raised, then the whole plane's fall.
void paintDroplets(int columns, int rows, std::span<const std::uint8_t> maskPlane, std::span<std::uint8_t> dropletPlane,
                   const DropInputs& inputs, std::span<const DropRectangle> drops);

// The same bytes and draws as torvik::updateDroplets.
void updateDroplets(int columns, int rows, std::span<const std::uint8_t> maskPlane,
                    std::span<std::uint8_t> dropletPlane, const DropInputs& inputs, Random& random);

} // namespace torvik::optimised
