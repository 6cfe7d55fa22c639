#pragma once

// The drops of renderer/Droplets.h with their rectangles and their fall
// worked a row at a time.

#include "renderer/Droplets.h"

namespace torvik::optimised {

// The same bytes and draws as torvik::updateDroplets.
void updateDroplets(int columns, int rows, std::span<const std::uint8_t> maskPlane,
                    std::span<std::uint8_t> dropletPlane, const DropInputs& inputs, Random& random);

} // namespace torvik::optimised
