#include "renderer/optimised/MaskExtraction.h"
#include "renderer/PlaneGeometry.h"
#include "renderer/optimised/VectorLevel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TORVIK_HAVE_AVX512 1
#endif

namespace torvik::optimised {

namespace {

// Pixels 0 to count − 1 of a source row into mask cells 0 to count − 1.
void brightnessRow(const std::uint8_t* pixels, std::uint8_t* cells, std::size_t count, bool invert,
                   bool useAlphaChannel)
{
    std::size_t x = 0;
#if defined(__SSE2__)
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
    for (; x < count; ++x) {
        const std::uint8_t* pixel = pixels + 4 * x;
        if (pixel[3] == 0 && !useAlphaChannel)
            continue;
        const std::uint8_t lum = std::max({pixel[0], pixel[1], pixel[2]});
        cells[x] = invert ? 255 - lum : lum;
    }
}

#if defined(TORVIK_HAVE_AVX512)
// GCC 12's AVX-512 intrinsics hand an undefined vector to the unused merge
// operand of their builtins, which its flow analysis takes for a read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Sixty-four pixels at a time; a masked store writes only the cells of
// pixels that may carry fire, and masked loads take in the row's end.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void brightnessRowAvx512(const std::uint8_t* pixels,
                                                                                std::uint8_t* cells, std::size_t count,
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

using BrightnessRow = void (*)(const std::uint8_t*, std::uint8_t*, std::size_t, bool, bool);

BrightnessRow brightnessRowKernel()
{
#if defined(TORVIK_HAVE_AVX512)
    if (vectorLevel() == VectorLevel::avx512vbmi)
        return brightnessRowAvx512;
#endif
    return brightnessRow;
}

} // namespace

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
    const BrightnessRow row = brightnessRowKernel();
    lanes.run([&](int lane, int laneCount) {
        const int end = int(std::int64_t(rows) * (lane + 1) / laneCount);
        for (int y = int(std::int64_t(rows) * lane / laneCount); y < end; ++y)
            row(source.data() + 4 * std::size_t(y) * std::size_t(width), plane.data() + geometry.sourceCellOf(0, y),
                std::size_t(width) - 2, inputs.invert, inputs.useAlphaChannel);
    });
}

} // namespace torvik::optimised
