#include "renderer/LayerOver.h"

#include "renderer/optimised/KernelTargets.h"
#include "renderer/optimised/VectorLevel.h"

namespace torvik {

namespace {

void layRowOverBaseline(std::uint8_t* top, const std::uint8_t* below, std::size_t count)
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

#if TORVIK_X86_KERNELS
// The baseline's sums for every channel of four pixels widened to 16 bits.
[[gnu::always_inline]] inline TORVIK_TARGET_AVX2 __m256i blendAvx2(__m256i t, __m256i b)
{
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(t, 0xFF), 0xFF);
    const __m256i s = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(t, a), _mm256_mullo_epi16(b, _mm256_sub_epi16(_mm256_set1_epi16(255), a))),
        _mm256_set1_epi16(127));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(s, _mm256_set1_epi16(1)), _mm256_srli_epi16(s, 8)), 8);
}

// Eight pixels at a time where all eight below are opaque, the same sums as
// the baseline's; other stretches go to it.
TORVIK_TARGET_AVX2 void layRowOverAvx2(std::uint8_t* top, const std::uint8_t* below, std::size_t count)
{
    constexpr std::size_t prefetchDistance = 2048;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBits = _mm256_set1_epi32(std::int32_t(0xFF000000u));
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        if (x % 16 == 0)
            __builtin_prefetch(below + 4 * x + prefetchDistance, 0, 3);
        __m256i* to = reinterpret_cast<__m256i*>(top + 4 * x);
        const __m256i under = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + 4 * x));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(under, alphaBits), alphaBits)) != -1) {
            layRowOverBaseline(top + 4 * x, below + 4 * x, 8);
            continue;
        }
        const __m256i layer = _mm256_loadu_si256(to);
        if (_mm256_testz_si256(layer, layer)) {
            _mm256_storeu_si256(to, under);
            continue;
        }
        // Unpacking and packing both work within 128-bit halves, so the
        // pixels come out in order.
        const __m256i low = blendAvx2(_mm256_unpacklo_epi8(layer, zero), _mm256_unpacklo_epi8(under, zero));
        const __m256i high = blendAvx2(_mm256_unpackhi_epi8(layer, zero), _mm256_unpackhi_epi8(under, zero));
        _mm256_storeu_si256(to, _mm256_or_si256(_mm256_packus_epi16(low, high), alphaBits));
    }
    layRowOverBaseline(top + 4 * x, below + 4 * x, count - x);
}
#endif

struct LayerKernels {
    void (*layRowOver)(std::uint8_t* top, const std::uint8_t* below, std::size_t count);
};

constexpr LayerKernels layerKernelsFor(optimised::VectorLevel level)
{
    LayerKernels kernels{layRowOverBaseline};
#if TORVIK_X86_KERNELS
    if (level >= optimised::VectorLevel::avx2)
        kernels.layRowOver = layRowOverAvx2;
#else
    (void)level;
#endif
    return kernels;
}

} // namespace

void layRowOver(std::uint8_t* top, const std::uint8_t* below, std::size_t count)
{
    optimised::kernelsOfCurrentLevel<LayerKernels, layerKernelsFor>().layRowOver(top, below, count);
}

} // namespace torvik
