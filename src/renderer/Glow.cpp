/*
 * Renders the glow in three passes over buffers allocated for each call. blockAverages fills a
 * block grid with the mean of each block's nonzero heat cells. upsampleGrid expands that grid with
 * separable quadratic spline weights into a pixel plane. renderGlow then blends the glow colour
 * into the destination by that plane. If allocation fails, the call returns before any pixel is
 * touched.
 */
#include "renderer/Glow.h"
#include "renderer/FrameLayout.h"
#include "renderer/PlaneGeometry.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace torvik {

float splineKernel(int j, float u)
{
    // Weights are 0 outside [−2, 1). For example, tau = −0.5 weighs 0.75, tau = 0 and tau = −1
    // each weigh 0.5, and tau = −1.5 weighs 0.125.
    const float tau = u - float(j);
    if (tau >= -2.0f && tau < -1.0f)
        return (tau + 2.0f) * (tau + 2.0f) / 2.0f;
    if (tau >= -1.0f && tau < 0.0f)
        return -(tau * tau) - tau + 0.5f;
    if (tau >= 0.0f && tau < 1.0f)
        return (tau - 1.0f) * (tau - 1.0f) / 2.0f;
    return 0.0f;
}

SplineWeights splineWeights(int blockSize)
{
    SplineWeights weights;
    for (int r = 0; r < 3; ++r) {
        weights[std::size_t(r)].resize(std::size_t(blockSize));
        for (int i = 0; i < blockSize; ++i)
            weights[std::size_t(r)][std::size_t(i)] = splineKernel(r, float(i + 2) / float(blockSize));
    }
    return weights;
}

void blockAverages(std::span<const std::uint8_t> heatPlane, int width, int height, int blockSize,
                   std::span<std::uint8_t> grid, int gridColumns)
{
    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    const int planeWidth = geometry.planeWidth();
    const int planeHeight = geometry.planeHeight();
    for (int n = 0; n * blockSize < height + 2; ++n) {
        for (int k = 0; k * blockSize < width + 2; ++k) {
            float sum = 0.0f;
            int count = 0;
            // Block n covers rows n × blockSize + 3 − blockSize up to n × blockSize + 2. For
            // example, with blockSize 4, block 0 covers rows −1 to 2, and the row outside the
            // plane is skipped.
            for (int row = n * blockSize + 2; row >= n * blockSize + 3 - blockSize; --row) {
                if (row < 0 || row >= planeHeight)
                    continue;
                for (int column = k * blockSize + 2; column >= k * blockSize + 3 - blockSize; --column) {
                    if (column < 0 || column >= planeWidth)
                        continue;
                    const std::uint8_t v = heatPlane[geometry.cellOf(column, row)];
                    // Zero cells are left out of both the sum and the count, so a block with a
                    // single cell at 200 averages 200, not 200 divided by the block's cell count.
                    if (v == 0)
                        continue;
                    sum += float(v);
                    ++count;
                }
            }
            // Blocks without a hot cell stay 0.
            if (count > 0)
                grid[std::size_t(n + 2) * std::size_t(gridColumns) + std::size_t(k + 2)] =
                    std::uint8_t(std::min(int(sum / float(count)), 255));
        }
    }
}

void upsampleGrid(std::span<const std::uint8_t> grid, int gridColumns, int gridRows, int blockSize,
                  std::span<std::uint8_t> smooth, const SplineWeights& weights)
{
    const std::size_t smoothWidth = std::size_t(gridColumns) * std::size_t(blockSize);
    auto block = [&](int column, int row) {
        return float(grid[std::size_t(row) * std::size_t(gridColumns) + std::size_t(column)]);
    };
    // Output block (i, j) draws on grid blocks i to i + 2 and j to j + 2, so stopping at
    // gridColumns − 3 and gridRows − 3 keeps every tap inside the grid.
    for (int j = 2; j <= gridRows - 3; ++j) {
        for (int i = 2; i <= gridColumns - 3; ++i) {
            for (int ly = 0; ly < blockSize; ++ly) {
                for (int lx = 0; lx < blockSize; ++lx) {
                    float value = 0.0f;
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx)
                            value += block(i + dx, j + dy) * weights[std::size_t(dx)][std::size_t(lx)] *
                                     weights[std::size_t(dy)][std::size_t(ly)];
                    value = std::clamp(value, 0.0f, 255.0f);
                    smooth[std::size_t(j * blockSize + ly) * smoothWidth + std::size_t(i * blockSize + lx)] =
                        std::uint8_t(value);
                }
            }
        }
    }
}

bool makeGlowGrids(int width, int height, std::uint8_t glowSize, GlowGrids& grids)
{
    // Example: a width of 640 with glowSize 6 gives blocks of 8 pixels and 640 / 8 + 5 = 85 grid
    // columns.
    grids.blockSize = glowSize + 2;
    grids.gridColumns = width / grids.blockSize + 5;
    grids.gridRows = height / grids.blockSize + 5;
    try {
        grids.grid.assign(std::size_t(grids.gridColumns) * std::size_t(grids.gridRows), 0);
        grids.smooth.assign(std::size_t(grids.gridColumns) * std::size_t(grids.blockSize) *
                                std::size_t(grids.gridRows) * std::size_t(grids.blockSize),
                            0);
        grids.weights = splineWeights(grids.blockSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool renderGlow(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                std::span<const std::uint8_t> heatPlane, const GlowInputs& inputs)
{
    GlowGrids grids;
    if (!makeGlowGrids(width, height, inputs.glowSize, grids))
        return false;
    const int blockSize = grids.blockSize, gridColumns = grids.gridColumns, gridRows = grids.gridRows;
    std::vector<std::uint8_t>& grid = grids.grid;
    std::vector<std::uint8_t>& smooth = grids.smooth;
    const SplineWeights& weights = grids.weights;
    blockAverages(heatPlane, width, height, blockSize, grid, gridColumns);
    upsampleGrid(grid, gridColumns, gridRows, blockSize, smooth, weights);

    const float red = float(redOf(inputs.glowColor));
    const float green = float(greenOf(inputs.glowColor));
    const float blue = float(blueOf(inputs.glowColor));
    const float volume = float(inputs.glowVolume) / 127.0f;
    const std::size_t smoothWidth = std::size_t(gridColumns) * std::size_t(blockSize);
    for (int y = 0; y < height; ++y) {
        // Pixel row y reads the smoothed row 2 × blockSize + y, undoing the two-block shift that
        // blockAverages applied when it stored block n at grid row n + 2.
        const std::uint8_t* glow =
            smooth.data() + std::size_t(2 * blockSize + y) * smoothWidth + std::size_t(2 * blockSize);
        std::uint8_t* pixel = destination.data() + rowOffset(y, height, rowStride);
        for (int x = 0; x < width; ++x, pixel += 4) {
            const std::uint8_t g = glow[x];
            if (g == 0)
                continue;
            // Example: glowVolume 127 with g = 255 gives a = 1, which paints the pure glow colour;
            // glowVolume 254 reaches that full tint from g = 128 upward.
            const float a = std::min(volume * (float(g) / 255.0f), 1.0f);
            auto tint = [a](std::uint8_t d, float c) {
                return std::uint8_t(std::min(255.0f, float(d) * (1.0f - a) + c * a));
            };
            pixel[0] = tint(pixel[0], blue);
            pixel[1] = tint(pixel[1], green);
            pixel[2] = tint(pixel[2], red);
            // Alpha rises by 255 × a, capped at 255, so a fully tinted pixel becomes opaque.
            pixel[3] = std::uint8_t(std::min(255.0f, float(pixel[3]) + 255.0f * a));
        }
    }
    return true;
}

} // namespace torvik
