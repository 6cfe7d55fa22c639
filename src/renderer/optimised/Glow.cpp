#include "renderer/optimised/Glow.h"
#include "renderer/PlaneGeometry.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvik::optimised {

void blockAverages(std::span<const std::uint8_t> heatPlane, int width, int height, int blockSize,
                   std::span<std::uint8_t> grid, int gridColumns)
{
    // 255 × blockSize² stays below 2^24 up to a blockSize of 256; beyond, float sums may round.
    if (blockSize > 256) {
        torvik::blockAverages(heatPlane, width, height, blockSize, grid, gridColumns);
        return;
    }
    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    const int planeWidth = geometry.planeWidth();
    const int planeHeight = geometry.planeHeight();
    for (int n = 0; n * blockSize < height + 2; ++n) {
        const int firstRow = std::max(n * blockSize + 3 - blockSize, 0);
        const int lastRow = std::min(n * blockSize + 2, planeHeight - 1);
        for (int k = 0; k * blockSize < width + 2; ++k) {
            const int firstColumn = std::max(k * blockSize + 3 - blockSize, 0);
            const int lastColumn = std::min(k * blockSize + 2, planeWidth - 1);
            std::int32_t sum = 0;
            int count = 0;
            for (int row = firstRow; row <= lastRow; ++row) {
                const std::uint8_t* cells = heatPlane.data() + geometry.cellOf(0, row);
                for (int column = firstColumn; column <= lastColumn; ++column) {
                    sum += cells[column];
                    count += cells[column] != 0;
                }
            }
            if (count > 0)
                grid[std::size_t(n + 2) * std::size_t(gridColumns) + std::size_t(k + 2)] =
                    std::uint8_t(std::min(int(float(sum) / float(count)), 255));
        }
    }
}

namespace {

// Pixels lx of one row of block (i, j), as the plain smoothing sums them.
void smoothRow(const std::array<float, 9>& blocks, const SplineWeights& weights, int ly, int blockSize,
               std::uint8_t* out)
{
    int lx = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(255.0f);
    for (; lx + 4 <= blockSize; lx += 4) {
        __m128 value = _mm_setzero_ps();
        for (int dy = 0; dy < 3; ++dy) {
            const __m128 wy = _mm_set1_ps(weights[std::size_t(dy)][std::size_t(ly)]);
            for (int dx = 0; dx < 3; ++dx) {
                const __m128 wx = _mm_loadu_ps(weights[std::size_t(dx)].data() + lx);
                const __m128 term = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(blocks[std::size_t(3 * dy + dx)]), wx), wy);
                value = _mm_add_ps(value, term);
            }
        }
        // Clamped as std::clamp does, then truncated.
        value = _mm_min_ps(_mm_max_ps(value, zero), top);
        const __m128i whole = _mm_cvttps_epi32(value);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
        const std::uint32_t four = std::uint32_t(_mm_cvtsi128_si32(bytes));
        for (int k = 0; k < 4; ++k)
            out[lx + k] = std::uint8_t(four >> (8 * k));
    }
#endif
    for (; lx < blockSize; ++lx) {
        float value = 0.0f;
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                value += blocks[std::size_t(3 * dy + dx)] * weights[std::size_t(dx)][std::size_t(lx)] *
                         weights[std::size_t(dy)][std::size_t(ly)];
        value = std::clamp(value, 0.0f, 255.0f);
        out[lx] = std::uint8_t(value);
    }
}

} // namespace

void upsampleGrid(std::span<const std::uint8_t> grid, int gridColumns, int gridRows, int blockSize,
                  std::span<std::uint8_t> smooth, const SplineWeights& weights, Lanes& lanes)
{
    const std::size_t smoothWidth = std::size_t(gridColumns) * std::size_t(blockSize);
    const int rows = std::max(gridRows - 4, 0); // block rows 2 to ch − 3
    lanes.run([&](int lane, int laneCount) {
        const int end = 2 + rows * (lane + 1) / laneCount;
        for (int j = 2 + rows * lane / laneCount; j < end; ++j) {
            for (int i = 2; i <= gridColumns - 3; ++i) {
                std::array<float, 9> blocks;
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx)
                        blocks[std::size_t(3 * dy + dx)] =
                            float(grid[std::size_t(j + dy) * std::size_t(gridColumns) + std::size_t(i + dx)]);
                for (int ly = 0; ly < blockSize; ++ly)
                    smoothRow(blocks, weights, ly, blockSize,
                              smooth.data() + std::size_t(j * blockSize + ly) * smoothWidth +
                                  std::size_t(i * blockSize));
            }
        }
    });
}

bool renderGlow(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                std::span<const std::uint8_t> heatPlane, const GlowInputs& inputs, Lanes& lanes)
{
    GlowGrids grids;
    if (!makeGlowGrids(width, height, inputs.glowSize, grids))
        return false;
    const int blockSize = grids.blockSize, gridColumns = grids.gridColumns, gridRows = grids.gridRows;
    std::vector<std::uint8_t>& grid = grids.grid;
    std::vector<std::uint8_t>& smooth = grids.smooth;
    const SplineWeights& weights = grids.weights;
    blockAverages(heatPlane, width, height, blockSize, grid, gridColumns);
    upsampleGrid(grid, gridColumns, gridRows, blockSize, smooth, weights, lanes);

    // Each glow value's blend, with the same float operations as the plain
    // tint: a, 1 − a and the colour times a.
    struct Blend {
        float a;
        float keep;
        std::array<float, 3> colour; // blue, green, red times a
    };
    const float red = float(redOf(inputs.glowColor));
    const float green = float(greenOf(inputs.glowColor));
    const float blue = float(blueOf(inputs.glowColor));
    const float volume = float(inputs.glowVolume) / 127.0f;
    std::array<Blend, 256> blends;
    for (std::size_t g = 1; g < blends.size(); ++g) {
        const float a = std::min(volume * (float(g) / 255.0f), 1.0f);
        blends[g] = {a, 1.0f - a, {blue * a, green * a, red * a}};
    }

    const std::size_t smoothWidth = std::size_t(gridColumns) * std::size_t(blockSize);
    lanes.run([&](int lane, int laneCount) {
        const int end = int(std::int64_t(height) * (lane + 1) / laneCount);
        for (int y = int(std::int64_t(height) * lane / laneCount); y < end; ++y) {
            const std::uint8_t* glow =
                smooth.data() + std::size_t(2 * blockSize + y) * smoothWidth + std::size_t(2 * blockSize);
            std::uint8_t* pixel = destination.data() + 4 * std::size_t(y) * std::size_t(rowStride);
            for (int x = 0; x < width; ++x, pixel += 4) {
                const std::uint8_t g = glow[x];
                if (g == 0)
                    continue;
                const Blend& blend = blends[g];
                for (std::size_t k = 0; k < 3; ++k)
                    pixel[k] = std::uint8_t(std::min(255.0f, float(pixel[k]) * blend.keep + blend.colour[k]));
                pixel[3] = std::uint8_t(std::min(255.0f, float(pixel[3]) + 255.0f * blend.a));
            }
        }
    });
    return true;
}

} // namespace torvik::optimised
