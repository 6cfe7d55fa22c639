#include "renderer/optimised/MaskExtraction.h"
#include "renderer/FrameLayout.h"
#include "renderer/PlaneGeometry.h"
#include "renderer/optimised/KernelTargets.h"
#include "renderer/optimised/VectorLevel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace torvik::optimised {

namespace {

// The source is read once a frame, far from the caches, and the processor's
// own prefetching leaves the loads waiting: lines this many bytes ahead are
// asked for early (halving the mask's time in a 1080p frame).
constexpr std::size_t prefetchDistance = 2048;

// For reading, into every level of cache (prefetcht0 on x86).
inline void prefetch(const std::uint8_t* p) { __builtin_prefetch(p, 0, 3); }

// Pixels 0 to count − 1 of a source row into mask cells 0 to count − 1.
void brightnessRowBaseline(const std::uint8_t* pixels, std::uint8_t* cells, std::size_t count, bool invert,
                           bool useAlphaChannel)
{
    std::size_t x = 0;
#if TORVIK_X86_KERNELS
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i zero = _mm_setzero_si128();
    const __m128i flip = _mm_set1_epi8(invert ? char(-1) : 0);
    const __m128i always = _mm_set1_epi8(useAlphaChannel ? char(-1) : 0);
    auto quad = [&](const std::uint8_t* p, __m128i& opaque) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i lum =
            _mm_and_si128(_mm_max_epu8(_mm_max_epu8(v, _mm_srli_epi32(v, 8)), _mm_srli_epi32(v, 16)), low);
        opaque = _mm_srli_epi32(v, 24);
        return lum;
    };
    for (; x + 16 <= count; x += 16) {
        prefetch(pixels + 4 * x + prefetchDistance);
        __m128i a0, a1, a2, a3;
        const __m128i l0 = quad(pixels + 4 * x, a0);
        const __m128i l1 = quad(pixels + 4 * x + 16, a1);
        const __m128i l2 = quad(pixels + 4 * x + 32, a2);
        const __m128i l3 = quad(pixels + 4 * x + 48, a3);
        const __m128i lum = _mm_packus_epi16(_mm_packs_epi32(l0, l1), _mm_packs_epi32(l2, l3));
        const __m128i alpha = _mm_packus_epi16(_mm_packs_epi32(a0, a1), _mm_packs_epi32(a2, a3));
        // 255 − lum is lum with every bit flipped.
        const __m128i value = _mm_xor_si128(lum, flip);
        const __m128i write = _mm_or_si128(_mm_xor_si128(_mm_cmpeq_epi8(alpha, zero), _mm_set1_epi8(-1)), always);
        __m128i* target = reinterpret_cast<__m128i*>(cells + x);
        const __m128i old = _mm_loadu_si128(target);
        _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(write, value), _mm_andnot_si128(write, old)));
    }
#endif
    // A cache line (16 pixels) asked for ahead of each one read, as the
    // vector forms do.
    for (; x < count; ++x) {
        const std::uint8_t* pixel = pixels + 4 * x;
        if (x % 16 == 0)
            prefetch(pixel + prefetchDistance);
        if (pixel[3] == 0 && !useAlphaChannel)
            continue;
        const std::uint8_t lum = std::max({pixel[0], pixel[1], pixel[2]});
        cells[x] = invert ? 255 - lum : lum;
    }
}

#if TORVIK_X86_KERNELS
// GCC 12's AVX-512 intrinsics hand an undefined vector to the unused merge
// operand of their builtins, which its flow analysis takes for a read.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Sixty-four pixels at a time; a masked store writes only the cells of
// pixels that may carry fire, and masked loads take in the row's end.
TORVIK_TARGET_AVX512 void brightnessRowAvx512(const std::uint8_t* pixels, std::uint8_t* cells, std::size_t count,
                                              bool invert, bool useAlphaChannel)
{
    const __m512i flip = _mm512_set1_epi8(invert ? char(-1) : 0);
    const __m512i alphaBits = _mm512_set1_epi32(std::int32_t(0xFF000000u));
    const __mmask64 always = useAlphaChannel ? ~__mmask64(0) : 0;
    for (std::size_t x = 0; x < count; x += 64) {
        const std::size_t n = std::min<std::size_t>(64, count - x);
        const __mmask64 inRow = n == 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
        __m128i lum[4];
        __mmask64 opaque = 0;
        for (int line = 0; line < 4; ++line)
            prefetch(pixels + 4 * x + 64 * line + prefetchDistance);
        for (int q = 0; q < 4; ++q) {
            const __m512i v = _mm512_maskz_loadu_epi32(__mmask16(inRow >> (16 * q)), pixels + 4 * x + 64 * q);
            const __m512i m = _mm512_max_epu8(_mm512_max_epu8(v, _mm512_srli_epi32(v, 8)), _mm512_srli_epi32(v, 16));
            lum[q] = _mm512_cvtepi32_epi8(m); // the low byte of each pixel, the largest of the three
            opaque |= __mmask64(_mm512_test_epi32_mask(v, alphaBits)) << (16 * q);
        }
        __m512i all = _mm512_zextsi128_si512(lum[0]);
        all = _mm512_inserti32x4(all, lum[1], 1);
        all = _mm512_inserti32x4(all, lum[2], 2);
        all = _mm512_inserti32x4(all, lum[3], 3);
        // 255 − lum is lum with every bit flipped.
        _mm512_mask_storeu_epi8(cells + x, (opaque | always) & inRow, _mm512_xor_si512(all, flip));
    }
}
#pragma GCC diagnostic pop
#endif

// The mask's kernels that have forms beyond the baseline.
struct MaskKernels {
    void (*brightnessRow)(const std::uint8_t* pixels, std::uint8_t* cells, std::size_t count, bool invert,
                          bool useAlphaChannel);
};

constexpr MaskKernels maskKernelsFor(VectorLevel level)
{
    MaskKernels kernels{brightnessRowBaseline};
#if TORVIK_X86_KERNELS
    if (level >= VectorLevel::avx512vbmi)
        kernels.brightnessRow = brightnessRowAvx512;
#else
    (void)level;
#endif
    return kernels;
}

const MaskKernels& maskKernels() { return kernelsOfCurrentLevel<MaskKernels, maskKernelsFor>(); }

// One row of the contour: out[c] for columns 1 to count, from the row's
// cells as they were before thinning (row), the thinned row's lower
// neighbour as it was (below) and its upper one (above). A cell whose right,
// upper and upper-right neighbours and itself are above 1 and whose left and
// lower neighbours are set lies inside its region and goes, and so does
// every 1.
void contourRow(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* below, const std::uint8_t* above,
                std::size_t count)
{
    std::size_t c = 1;
#if TORVIK_X86_KERNELS
    auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    for (; c + 16 <= count + 1; c += 16) {
        const __m128i cell = load(row + c);
        const __m128i four =
            _mm_min_epu8(_mm_min_epu8(cell, load(row + c + 1)), _mm_min_epu8(load(above + c), load(above + c + 1)));
        const __m128i two = _mm_min_epu8(load(row + c - 1), load(below + c));
        // x ≤ 1 where x − 1, saturated, is 0.
        const __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(_mm_subs_epu8(four, one), zero), _mm_cmpeq_epi8(two, zero));
        const __m128i cleared = _mm_or_si128(_mm_andnot_si128(kept, _mm_set1_epi8(-1)), _mm_cmpeq_epi8(cell, one));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_andnot_si128(cleared, cell));
    }
#endif
    for (; c <= count; ++c) {
        const std::uint8_t cell = row[c];
        const bool inside =
            cell > 1 && row[c + 1] > 1 && above[c] > 1 && above[c + 1] > 1 && row[c - 1] != 0 && below[c] != 0;
        out[c] = inside || cell == 1 ? 0 : cell;
    }
}

} // namespace

void extractContour(std::span<std::uint8_t> plane, int width, int height, Lanes& lanes)
{
    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    const std::size_t planeWidth = std::size_t(geometry.planeWidth());
    const int lastRow = geometry.planeHeight() - 2;
    const std::size_t count = planeWidth - 2; // columns 1 to planeWidth − 2
    auto rowOf = [&](int row) { return plane.data() + std::size_t(row) * planeWidth; };
    // Each row is thinned from the rows around it as they were, so a lane
    // keeps a copy of the row it last thinned, and the rows where the lanes
    // meet are copied before either starts.
    std::vector<std::uint8_t> bounds(2 * planeWidth);
    const int split = 1 + lastRow / 2;
    std::memcpy(bounds.data(), rowOf(split - 1), planeWidth);
    std::memcpy(bounds.data() + planeWidth, rowOf(split), planeWidth);
    lanes.run([&](int lane, int laneCount) {
        const int first = laneCount == 1 || lane == 0 ? 1 : split;
        const int end = laneCount == 1 || lane == 1 ? lastRow + 1 : split;
        std::vector<std::uint8_t> copies(2 * planeWidth);
        std::uint8_t* below = copies.data();
        std::uint8_t* current = copies.data() + planeWidth;
        std::memcpy(below, first == split ? bounds.data() : rowOf(first - 1), planeWidth);
        for (int row = first; row < end; ++row) {
            std::memcpy(current, rowOf(row), planeWidth);
            const std::uint8_t* above = row + 1 == split ? bounds.data() + planeWidth : rowOf(row + 1);
            contourRow(rowOf(row), current, below, above, count);
            std::swap(below, current);
        }
    });
}

void extractMask(std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
                 const MaskInputs& inputs, Lanes& lanes)
{
    if (inputs.transition.active || width < 3 || height < 4) {
        torvik::extractMask(source, width, height, plane, inputs);
        return;
    }
    // The last three rows of the source are never sampled.
    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    const int rows = height - 3;
    const auto row = maskKernels().brightnessRow;
    const int rowStride = inputs.strideFor(width);
    lanes.run([&](int lane, int laneCount) {
        const int first = int(std::int64_t(rows) * lane / laneCount);
        const int end = int(std::int64_t(rows) * (lane + 1) / laneCount);
        for (int i = first; i < end; ++i) {
            const int y = inMemoryOrder(i, first, end, rowStride);
            row(source.data() + rowOffset(y, height, rowStride), plane.data() + geometry.sourceCellOf(0, y),
                std::size_t(width) - 2, inputs.invert, inputs.useAlphaChannel);
        }
    });
}

} // namespace torvik::optimised
