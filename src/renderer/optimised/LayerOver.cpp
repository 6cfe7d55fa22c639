#include "renderer/LayerOver.h"

#include "renderer/optimised/KernelTargets.h"

namespace torvik {

void layRowOver(std::uint8_t* top, const std::uint8_t* below, std::size_t count)
{
    std::size_t x = 0;
#if TORVIK_X86_KERNELS
    constexpr std::size_t prefetchDistance = 2048;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(std::int32_t(0xFF000000u));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(127);
    const __m128i one = _mm_set1_epi16(1);
    // (t·a + b·(255 − a) + 127) / 255 for every channel of two pixels; the
    // sum is below 2^16, where (s + 1 + (s >> 8)) >> 8 divides by 255 exactly.
    auto blend = [&](__m128i t, __m128i b) {
        __m128i a = _mm_shufflelo_epi16(t, 0xFF);
        a = _mm_shufflehi_epi16(a, 0xFF);
        const __m128i s =
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t, a), _mm_mullo_epi16(b, _mm_sub_epi16(full, a))), half);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(s, one), _mm_srli_epi16(s, 8)), 8);
    };
    for (; x + 4 <= count; x += 4) {
        // The picture below comes from far beyond the caches, and the
        // processor's own prefetching leaves the loads waiting: a line is
        // asked for early, as the mask's extraction does.
        if (x % 16 == 0)
            __builtin_prefetch(below + 4 * x + prefetchDistance, 0, 3);
        __m128i* to = reinterpret_cast<__m128i*>(top + 4 * x);
        const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + 4 * x));
        // A blend needs all four pixels below opaque; else one by one.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(under, alphaBits), alphaBits)) != 0xFFFF) {
            for (std::size_t i = x; i < x + 4; ++i)
                layPixelOver(top + 4 * i, below + 4 * i);
            continue;
        }
        const __m128i layer = _mm_loadu_si128(to);
        // Nothing on top: the picture below shows as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(layer, zero)) == 0xFFFF) {
            _mm_storeu_si128(to, under);
            continue;
        }
        const __m128i low = blend(_mm_unpacklo_epi8(layer, zero), _mm_unpacklo_epi8(under, zero));
        const __m128i high = blend(_mm_unpackhi_epi8(layer, zero), _mm_unpackhi_epi8(under, zero));
        _mm_storeu_si128(to, _mm_or_si128(_mm_packus_epi16(low, high), alphaBits));
    }
#endif
    for (; x < count; ++x)
        layPixelOver(top + 4 * x, below + 4 * x);
}

} // namespace torvik
