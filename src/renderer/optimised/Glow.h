#pragma once

// The glow of renderer/Glow.h. Block sums are whole numbers well below
// 2^24, so summing them as integers gives the float sums exactly; the
// smoothing takes four neighbouring pixels of a block at once through the
// same float operations in the same order; the tint works each glow value's
// weights out once; and both lanes share the rows.

#include "renderer/Glow.h"
#include "renderer/optimised/Lanes.h"

namespace torvik::optimised {

// The same grid as torvik::blockAverages.
void blockAverages(std::span<const std::uint8_t> heatPlane, int width, int height, int blockSize,
                   std::span<std::uint8_t> grid, int gridColumns);

// The same bytes as torvik::upsampleGrid, rows of blocks shared out.
void upsampleGrid(std::span<const std::uint8_t> grid, int gridColumns, int gridRows, int blockSize,
                  std::span<std::uint8_t> smooth, const SplineWeights& weights, Lanes& lanes);

// The same bytes and result as torvik::renderGlow.
bool renderGlow(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                std::span<const std::uint8_t> heatPlane, const GlowInputs& inputs, Lanes& lanes);

} // namespace torvik::optimised
