/*
 * Renders a glow over a frame from its heat plane in three steps. blockAverages reduces the plane
 * to a grid of per-block means of the nonzero cells, upsampleGrid smooths each 3 × 3 window of
 * that grid back up to a full-size plane with spline weights, and renderGlow tints every frame
 * pixel by its smooth value through a table of 256 blends. Smoothing and tinting each have a plain
 * form and an AVX-512 form, and glowKernels picks between them by vector level. Both steps split
 * their rows between the lanes, each lane writing only its own rows while the grid and the blend
 * table are only read.
 */
#include "renderer/optimised/Glow.h"
#include "renderer/FrameLayout.h"
#include "renderer/PlaneGeometry.h"
#include "renderer/optimised/KernelTargets.h"
#include "renderer/optimised/VectorLevel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace torvik::optimised {

// Grid cell (n + 2, k + 2) gets the mean of the nonzero heat cells in block (k, n), truncated and
// capped at 255. A block with no nonzero cell leaves its grid cell as it was.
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
    // Block n covers the plane rows ending at row n × blockSize + 2, clipped to the plane: with
    // blockSize 8, block 0 takes rows 0 to 2 and block 1 rows 3 to 10. Blocks go on while n ×
    // blockSize < height + 2, so with height 100 the last is n = 12, rows 91 to 98.
    for (int n = 0; n * blockSize < height + 2; ++n) {
        const int firstRow = std::max(n * blockSize + 3 - blockSize, 0);
        const int lastRow = std::min(n * blockSize + 2, planeHeight - 1);
        // Columns are laid out as rows are, against width and the plane width.
        for (int k = 0; k * blockSize < width + 2; ++k) {
            const int firstColumn = std::max(k * blockSize + 3 - blockSize, 0);
            const int lastColumn = std::min(k * blockSize + 2, planeWidth - 1);
            std::int32_t sum = 0;
            int count = 0;
            for (int row = firstRow; row <= lastRow; ++row) {
                const std::uint8_t* cells = heatPlane.data() + geometry.cellOf(0, row);
                int column = firstColumn;
#if TORVIK_X86_KERNELS
                // Sixteen cells at a time: their sum by sums of absolute
                // differences from zero, their set cells by a compare.
                const __m128i zero = _mm_setzero_si128();
                // Only whole groups of sixteen that end at or before lastColumn are loaded, so no
                // cell outside the block is read; the remainder falls to the scalar loop.
                for (; column + 16 <= lastColumn + 1; column += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + column));
                    // Against zero, _mm_sad_epu8 leaves the sums of the low and the high eight
                    // bytes in the two 64-bit halves, and both halves are added.
                    const __m128i sums = _mm_sad_epu8(v, zero);
                    sum += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums));
                    // min(v, 1) is 1 for a set cell: their sum is the count.
                    const __m128i sets = _mm_sad_epu8(_mm_min_epu8(v, _mm_set1_epi8(1)), zero);
                    count += _mm_cvtsi128_si32(sets) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sets, sets));
                }
#endif
                for (; column <= lastColumn; ++column) {
                    sum += cells[column];
                    count += cells[column] != 0;
                }
            }
            // The mean is over set cells only, so zero cells do not dim a block: cells 0, 0, 100,
            // 200 give 300 / 2 = 150.
            if (count > 0)
                grid[std::size_t(n + 2) * std::size_t(gridColumns) + std::size_t(k + 2)] =
                    std::uint8_t(std::min(int(float(sum) / float(count)), 255));
        }
    }
}

namespace {

// Pixels lx of one row of block (i, j), as the plain smoothing sums them.
void smoothRowBaseline(const std::array<float, 9>& blocks, const SplineWeights& weights, int ly, int blockSize,
                       std::uint8_t* out)
{
    // Pixel lx of row ly is the sum over the 3 × 3 blocks of block × weights[dx][lx] ×
    // weights[dy][ly], added in dy then dx order. The vector loop keeps that order and grouping,
    // so it gives the same floats as the scalar tail.
    int lx = 0;
#if TORVIK_X86_KERNELS
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(255.0f);
    for (; lx + 4 <= blockSize; lx += 4) {
        __m128 value = _mm_setzero_ps();
        for (int dy = 0; dy < 3; ++dy) {
            // wy is one weight for the whole row; wx holds the weights of four neighbouring
            // columns.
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
        // After the clamp each value lies in 0 to 255, so both saturating packs keep it, and the
        // low four bytes are the four pixels in order.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
        const std::uint32_t four = std::uint32_t(_mm_cvtsi128_si32(bytes));
        for (int k = 0; k < 4; ++k)
            out[lx + k] = std::uint8_t(four >> (8 * k));
    }
#endif
    // Columns left over when blockSize is not a multiple of four, or every column without the x86
    // kernels.
    for (; lx < blockSize; ++lx) {
        float value = 0.0f;
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx)
                value += blocks[std::size_t(3 * dy + dx)] * weights[std::size_t(dx)][std::size_t(lx)] *
                         weights[std::size_t(dy)][std::size_t(ly)];
        value = std::clamp(value, 0.0f, 255.0f);
        // The conversion truncates toward zero: 254.9 becomes 254.
        out[lx] = std::uint8_t(value);
    }
}

#if TORVIK_X86_KERNELS
// Sixteen pixels at a time, the same float operations in the same order.
// (GCC 12's AVX-512 intrinsics hand an undefined vector to the unused merge
// operand of their builtins, which its flow analysis takes for a read.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
TORVIK_TARGET_AVX512 void smoothRowAvx512(const std::array<float, 9>& blocks, const SplineWeights& weights, int ly,
                                          int blockSize, std::uint8_t* out)
{
    const __m512 zero = _mm512_setzero_ps();
    const __m512 top = _mm512_set1_ps(255.0f);
    for (int lx = 0; lx < blockSize; lx += 16) {
        const int n = std::min(16, blockSize - lx);
        // The last group is masked: with blockSize 20 the second pass has n = 4, loads weights for
        // four columns with zero in the other lanes, and stores only four bytes.
        const __mmask16 inBlock = n == 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1);
        __m512 value = _mm512_setzero_ps();
        for (int dy = 0; dy < 3; ++dy) {
            const __m512 wy = _mm512_set1_ps(weights[std::size_t(dy)][std::size_t(ly)]);
            for (int dx = 0; dx < 3; ++dx) {
                const __m512 wx = _mm512_maskz_loadu_ps(inBlock, weights[std::size_t(dx)].data() + lx);
                const __m512 term =
                    _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(blocks[std::size_t(3 * dy + dx)]), wx), wy);
                value = _mm512_add_ps(value, term);
            }
        }
        // Clamped as std::clamp does, then truncated; the clamp makes the
        // byte of each whole number the number itself.
        value = _mm512_min_ps(_mm512_max_ps(value, zero), top);
        _mm512_mask_cvtepi32_storeu_epi8(out + lx, inBlock, _mm512_cvttps_epi32(value));
    }
}
#pragma GCC diagnostic pop
#endif

// Each glow value's blend, with the same float operations as the plain
// tint: a pixel's blue, green and red times 1 − a plus the colour times a,
// its alpha times 1 plus 255 a (exact, so the same as the plain sum). Glow 0
// multiplies by 1 and adds 0, which leaves a pixel as it is.
struct alignas(16) GlowBlend {
    // Laid out in a pixel's byte order, blue, green, red, alpha. keep and add are each 16 bytes
    // and the struct is 16-byte aligned, so the vector tints can load both with aligned loads.
    std::array<float, 4> keep;
    std::array<float, 4> add;
};

// Each channel becomes min(255, channel × keep + add), truncated.
void tintCell(std::uint8_t* p, const GlowBlend& blend)
{
    for (std::size_t k = 0; k < 4; ++k)
        p[k] = std::uint8_t(std::min(255.0f, float(p[k]) * blend.keep[k] + blend.add[k]));
}

// A pixel's four channels at a time; sixteen unlit pixels are skipped at
// once.
void tintRowBaseline(std::uint8_t* pixel, const std::uint8_t* glow, std::size_t count, const GlowBlend* blends)
{
    std::size_t x = 0;
#if TORVIK_X86_KERNELS
    const __m128i zero = _mm_setzero_si128();
    const __m128 top = _mm_set1_ps(255.0f);
    for (; x + 16 <= count; x += 16) {
        // A group whose sixteen glow values are all zero is left untouched. In other groups,
        // zero-glow pixels still go through blend 0, which leaves them as they are.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(glow + x)), zero)) ==
            0xFFFF)
            continue;
        for (std::size_t i = x; i < x + 16; ++i) {
            const GlowBlend& blend = blends[glow[i]];
            std::uint8_t* p = pixel + 4 * i;
            std::int32_t bytes = 0;
            // memcpy reads the pixel's four bytes with no alignment demand; they are then widened
            // to four 32-bit ints and converted to floats.
            std::memcpy(&bytes, p, 4);
            const __m128 channels =
                _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero));
            const __m128 value = _mm_min_ps(
                top, _mm_add_ps(_mm_mul_ps(channels, _mm_load_ps(blend.keep.data())), _mm_load_ps(blend.add.data())));
            const __m128i whole = _mm_cvttps_epi32(value);
            // The packs keep values of 0 to 255, so the low four bytes are the new channels.
            bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(whole, whole), whole));
            std::memcpy(p, &bytes, 4);
        }
    }
#endif
    // Pixels past the last whole group of sixteen, one at a time, skipping zero glow.
    for (; x < count; ++x)
        if (glow[x] != 0)
            tintCell(pixel + 4 * x, blends[glow[x]]);
}

#if TORVIK_X86_KERNELS
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Four pixels' sixteen channels at a time, each pixel's blend put into its
// quarter of the register.
TORVIK_TARGET_AVX512 void tintRowAvx512(std::uint8_t* pixel, const std::uint8_t* glow, std::size_t count,
                                        const GlowBlend* blends)
{
    const __m128i zero = _mm_setzero_si128();
    const __m512 top = _mm512_set1_ps(255.0f);
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(glow + x)), zero)) ==
            0xFFFF)
            continue;
        // Four pixels per pass: _mm512_cvtepu8_epi32 widens their sixteen bytes so that pixel m
        // lands in quarter m, beside the blend inserted into that quarter.
        for (std::size_t i = x; i < x + 16; i += 4) {
            const GlowBlend* b0 = &blends[glow[i]];
            const GlowBlend* b1 = &blends[glow[i + 1]];
            const GlowBlend* b2 = &blends[glow[i + 2]];
            const GlowBlend* b3 = &blends[glow[i + 3]];
            __m512 keep = _mm512_castps128_ps512(_mm_load_ps(b0->keep.data()));
            keep = _mm512_insertf32x4(keep, _mm_load_ps(b1->keep.data()), 1);
            keep = _mm512_insertf32x4(keep, _mm_load_ps(b2->keep.data()), 2);
            keep = _mm512_insertf32x4(keep, _mm_load_ps(b3->keep.data()), 3);
            __m512 add = _mm512_castps128_ps512(_mm_load_ps(b0->add.data()));
            add = _mm512_insertf32x4(add, _mm_load_ps(b1->add.data()), 1);
            add = _mm512_insertf32x4(add, _mm_load_ps(b2->add.data()), 2);
            add = _mm512_insertf32x4(add, _mm_load_ps(b3->add.data()), 3);
            __m128i* four = reinterpret_cast<__m128i*>(pixel + 4 * i);
            const __m512 channels = _mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(_mm_loadu_si128(four)));
            const __m512 value = _mm512_min_ps(top, _mm512_add_ps(_mm512_mul_ps(channels, keep), add));
            // Whole numbers up to 255: their low bytes are the channels.
            _mm_storeu_si128(four, _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(value)));
        }
    }
    for (; x < count; ++x)
        if (glow[x] != 0)
            tintCell(pixel + 4 * x, blends[glow[x]]);
}
#pragma GCC diagnostic pop
#endif

// The glow's kernels that have forms beyond the baseline.
struct GlowKernels {
    void (*smoothRow)(const std::array<float, 9>& blocks, const SplineWeights& weights, int ly, int blockSize,
                      std::uint8_t* out);
    void (*tintRow)(std::uint8_t* pixel, const std::uint8_t* glow, std::size_t count, const GlowBlend* blends);
};

constexpr GlowKernels glowKernelsFor(VectorLevel level)
{
    // Plain forms by default; from the avx512vbmi level on, both kernels take their AVX-512 forms.
    GlowKernels kernels{smoothRowBaseline, tintRowBaseline};
#if TORVIK_X86_KERNELS
    if (level >= VectorLevel::avx512vbmi) {
        kernels.smoothRow = smoothRowAvx512;
        kernels.tintRow = tintRowAvx512;
    }
#else
    (void)level;
#endif
    return kernels;
}

// The kernels for the running vector level, as kernelsOfCurrentLevel chooses them from
// glowKernelsFor.
const GlowKernels& glowKernels() { return kernelsOfCurrentLevel<GlowKernels, glowKernelsFor>(); }

} // namespace

void upsampleGrid(std::span<const std::uint8_t> grid, int gridColumns, int gridRows, int blockSize,
                  std::span<std::uint8_t> smooth, const SplineWeights& weights, Lanes& lanes)
{
    // The smooth plane is gridColumns × blockSize pixels wide, with one row per pixel row.
    const std::size_t smoothWidth = std::size_t(gridColumns) * std::size_t(blockSize);
    const int rows = std::max(gridRows - 4, 0); // block rows 2 to ch − 3
    const auto row = glowKernels().smoothRow;
    lanes.run([&](int lane, int laneCount) {
        // Lanes take contiguous, disjoint shares of block rows. With rows 10 and two lanes, lane 0
        // does block rows 2 to 6 and lane 1 does rows 7 to 11, so no two lanes write the same
        // smooth rows.
        const int end = 2 + rows * (lane + 1) / laneCount;
        for (int j = 2 + rows * lane / laneCount; j < end; ++j) {
            // Block (i, j) is smoothed from the 3 × 3 grid window whose top-left is (i, j) and
            // written at smooth pixel (i × blockSize, j × blockSize). The two outer block columns
            // and rows on each side are not written here.
            for (int i = 2; i <= gridColumns - 3; ++i) {
                std::array<float, 9> blocks;
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx)
                        blocks[std::size_t(3 * dy + dx)] =
                            float(grid[std::size_t(j + dy) * std::size_t(gridColumns) + std::size_t(i + dx)]);
                for (int ly = 0; ly < blockSize; ++ly)
                    row(blocks, weights, ly, blockSize,
                        smooth.data() + std::size_t(j * blockSize + ly) * smoothWidth + std::size_t(i * blockSize));
            }
        }
    });
}

bool renderGlow(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                std::span<const std::uint8_t> heatPlane, const GlowInputs& inputs, Lanes& lanes)
{
    GlowGrids grids;
    // When makeGlowGrids fails, nothing is drawn and false is returned.
    if (!makeGlowGrids(width, height, inputs.glowSize, grids))
        return false;
    const int blockSize = grids.blockSize, gridColumns = grids.gridColumns, gridRows = grids.gridRows;
    std::vector<std::uint8_t>& grid = grids.grid;
    std::vector<std::uint8_t>& smooth = grids.smooth;
    const SplineWeights& weights = grids.weights;
    blockAverages(heatPlane, width, height, blockSize, grid, gridColumns);
    upsampleGrid(grid, gridColumns, gridRows, blockSize, smooth, weights, lanes);

    const float red = float(redOf(inputs.glowColor));
    const float green = float(greenOf(inputs.glowColor));
    const float blue = float(blueOf(inputs.glowColor));
    // A glowVolume of 127 gives a volume of 1.
    const float volume = float(inputs.glowVolume) / 127.0f;
    // Blend 0 keeps every channel by 1 and adds 0, which leaves a pixel as it is.
    std::vector<GlowBlend> blends(256, GlowBlend{{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}});
    for (std::size_t g = 1; g < blends.size(); ++g) {
        // a rises with the glow value and is capped at 1. With volume 1 and glow 255, a = 1: blue,
        // green and red become the glow colour, and alpha becomes min(255, alpha + 255) = 255.
        // With volume 1 and glow 51, a is about 0.2, so a channel of 100 becomes about 80 plus a
        // fifth of the colour's channel.
        const float a = std::min(volume * (float(g) / 255.0f), 1.0f);
        blends[g] = {{1.0f - a, 1.0f - a, 1.0f - a, 1.0f}, {blue * a, green * a, red * a, 255.0f * a}};
    }

    const auto tintRow = glowKernels().tintRow;
    const std::size_t smoothWidth = std::size_t(gridColumns) * std::size_t(blockSize);
    lanes.run([&](int lane, int laneCount) {
        // Rows are split by lane in 64 bits, so height × (lane + 1) cannot overflow int.
        const int end = int(std::int64_t(height) * (lane + 1) / laneCount);
        for (int y = int(std::int64_t(height) * lane / laneCount); y < end; ++y)
            tintRow(destination.data() + rowOffset(y, height, rowStride),
                    smooth.data() + std::size_t(2 * blockSize + y) * smoothWidth + std::size_t(2 * blockSize),
                    std::size_t(width), blends.data());
    });
    return true;
}

} // namespace torvik::optimised
