#include "renderer/optimised/FlameCompositing.h"
#include "renderer/FrameLayout.h"
#include "renderer/LayerOver.h"
#include "renderer/PlaneGeometry.h"
#include "renderer/optimised/KernelTargets.h"
#include "renderer/optimised/VectorLevel.h"

#include "effect/FilterParameters.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace torvik::optimised {

namespace {

// Which cells of a row may show a flame.
enum class Shown { everywhere, onMask, offMask, nowhere };

Shown shownOf(std::uint8_t maskType)
{
    if (maskType == maskBoth || maskType == maskContour)
        return Shown::everywhere;
    if (maskType == maskIn)
        return Shown::onMask;
    if (maskType == maskOut)
        return Shown::offMask;
    return Shown::nowhere;
}

bool isShown(Shown shown, std::uint8_t maskCell)
{
    return shown == Shown::everywhere || (shown == Shown::onMask && maskCell != 0) ||
           (shown == Shown::offMask && maskCell == 0);
}

// Over a transparent black pixel a flame of heat v becomes pixel v of the
// table; heat 0 leaves it transparent black, so a hidden cell is a cell of
// heat 0. The pixels are kept as whole words and, for the byte permutes, as
// one table per channel. Laid over an opaque picture, pixel v gives
// (c·a + p·(255 − a) + 127) / 255 for each channel c of the flame and p of
// the picture: its four 16-bit terms c·a + 127 and 255 − a are kept ready
// in one word each.
struct FlamePixels {
    std::array<std::uint32_t, 256> words{};
    std::array<std::array<std::uint8_t, 256>, 4> channels{};
    std::array<std::uint64_t, 256> overTerms{};
};

FlamePixels flamePixels(const std::array<FlameLook, 256>& looks)
{
    FlamePixels pixels;
    for (std::size_t v = 1; v < 256; ++v) {
        const FlameLook& look = looks[v];
        const std::array<std::uint8_t, 4> pixel{look.colour[0], look.colour[1], look.colour[2],
                                                std::uint8_t(float(look.brightest) * look.w + 0.5f)};
        std::memcpy(&pixels.words[v], pixel.data(), 4);
        for (std::size_t k = 0; k < 4; ++k)
            pixels.channels[k][v] = pixel[k];
    }
    for (std::size_t v = 0; v < 256; ++v) {
        std::array<std::uint8_t, 4> pixel;
        std::memcpy(pixel.data(), &pixels.words[v], 4);
        const std::uint64_t a = pixel[3];
        pixels.overTerms[v] =
            (pixel[0] * a + 127) | (pixel[1] * a + 127) << 16 | (pixel[2] * a + 127) << 32 | (255 - a) << 48;
    }
    return pixels;
}

// One cleared row, a cell at a time: the rule every kernel follows.
void composeClearedCells(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask, std::size_t count,
                         Shown shown, const FlamePixels& pixels)
{
    for (std::size_t x = 0; x < count; ++x, pixel += 4) {
        const std::uint8_t v = isShown(shown, mask[x]) ? heat[x] : 0;
        std::memcpy(pixel, &pixels.words[v], 4);
    }
}

// Sixteen cells at a time: the heats, with hidden cells as 0, picked out of
// a vector and looked up a word at a time; sixteen cold cells are one
// store of zeros.
template <Shown shown>
void composeClearedRowSse2(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask, std::size_t count,
                           const FlamePixels& pixels)
{
    std::size_t x = 0;
#if TORVIK_X86_KERNELS
    const __m128i zero = _mm_setzero_si128();
    const std::uint32_t* words = pixels.words.data();
    for (; x + 16 <= count; x += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heat + x));
        if constexpr (shown != Shown::everywhere) {
            const __m128i off = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x)), zero);
            v = shown == Shown::onMask ? _mm_andnot_si128(off, v) : _mm_and_si128(off, v);
        }
        std::uint8_t* out = pixel + 4 * x;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) == 0xFFFF) {
            for (int k = 0; k < 4; ++k)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), zero);
            continue;
        }
        const std::uint64_t halves[2] = {std::uint64_t(_mm_cvtsi128_si64(v)),
                                         std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)))};
        std::uint64_t two[8];
        for (int k = 0; k < 8; ++k) {
            const std::uint64_t h = halves[k / 4] >> (16 * (k % 4));
            two[k] = std::uint64_t(words[h & 0xFF]) | std::uint64_t(words[(h >> 8) & 0xFF]) << 32;
        }
        std::memcpy(out, two, sizeof two);
    }
#endif
    composeClearedCells(pixel + 4 * x, heat + x, mask + x, count - x, shown, pixels);
}

void composeClearedRowBaseline(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask,
                               std::size_t count, Shown shown, const FlamePixels& pixels)
{
    switch (shown) {
    case Shown::everywhere:
        composeClearedRowSse2<Shown::everywhere>(pixel, heat, mask, count, pixels);
        break;
    case Shown::onMask:
        composeClearedRowSse2<Shown::onMask>(pixel, heat, mask, count, pixels);
        break;
    case Shown::offMask:
        composeClearedRowSse2<Shown::offMask>(pixel, heat, mask, count, pixels);
        break;
    case Shown::nowhere:
        std::memset(pixel, 0, 4 * count);
        break;
    }
}

// A cleared row laid over the picture under it as it is composed, sixteen
// cells at a time: sixteen cold cells show the picture as it is, with its
// transparent pixels cleared (a transparent layer over them gives nothing),
// read straight from the picture; others are composed and then laid over
// it.
template <Shown shown>
void composeOverRowSse2(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask,
                        const std::uint8_t* under, std::size_t count, const FlamePixels& pixels)
{
    std::size_t x = 0;
#if TORVIK_X86_KERNELS
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(std::int32_t(0xFF000000u));
    for (; x + 16 <= count; x += 16) {
        // The picture comes from far beyond the caches: a line is asked for
        // ahead of its reads.
        __builtin_prefetch(under + 4 * x + 2048, 0, 3);
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heat + x));
        if constexpr (shown != Shown::everywhere) {
            const __m128i off = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x)), zero);
            v = shown == Shown::onMask ? _mm_andnot_si128(off, v) : _mm_and_si128(off, v);
        }
        std::uint8_t* out = pixel + 4 * x;
        const std::uint8_t* below = under + 4 * x;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) == 0xFFFF) {
            for (int k = 0; k < 4; ++k) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + 16 * k));
                const __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(b, alphaBits), zero);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm_andnot_si128(transparent, b));
            }
            continue;
        }
        composeClearedRowSse2<shown>(out, heat + x, mask + x, 16, pixels);
        layRowOver(out, below, 16);
    }
#endif
    composeClearedCells(pixel + 4 * x, heat + x, mask + x, count - x, shown, pixels);
    layRowOver(pixel + 4 * x, under + 4 * x, count - x);
}

void composeOverRow(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask, const std::uint8_t* under,
                    std::size_t count, Shown shown, const FlamePixels& pixels)
{
    switch (shown) {
    case Shown::everywhere:
        composeOverRowSse2<Shown::everywhere>(pixel, heat, mask, under, count, pixels);
        break;
    case Shown::onMask:
        composeOverRowSse2<Shown::onMask>(pixel, heat, mask, under, count, pixels);
        break;
    case Shown::offMask:
        composeOverRowSse2<Shown::offMask>(pixel, heat, mask, under, count, pixels);
        break;
    case Shown::nowhere:
        std::memset(pixel, 0, 4 * count);
        layRowOver(pixel, under, count);
        break;
    }
}

#if TORVIK_X86_KERNELS
// Eight cells at a time, each flame pixel gathered from the table of words;
// sixteen cold cells are stores of zeros.
TORVIK_TARGET_AVX2 void composeClearedRowAvx2(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask,
                                              std::size_t count, Shown shown, const FlamePixels& pixels)
{
    if (shown == Shown::nowhere) {
        std::memset(pixel, 0, 4 * count);
        return;
    }
    const int* words = reinterpret_cast<const int*>(pixels.words.data());
    const __m128i zero = _mm_setzero_si128();
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heat + x));
        if (shown != Shown::everywhere) {
            const __m128i off = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x)), zero);
            v = shown == Shown::onMask ? _mm_andnot_si128(off, v) : _mm_and_si128(off, v);
        }
        std::uint8_t* out = pixel + 4 * x;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) == 0xFFFF) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_setzero_si256());
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_setzero_si256());
            continue;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_i32gather_epi32(words, _mm256_cvtepu8_epi32(v), 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                            _mm256_i32gather_epi32(words, _mm256_cvtepu8_epi32(_mm_srli_si128(v, 8)), 4));
    }
    composeClearedCells(pixel + 4 * x, heat + x, mask + x, count - x, shown, pixels);
}

// Four pixels of the flame, from their terms, over four opaque pixels of
// the picture widened to 16 bits: the sum is below 2^16, where
// (s + 1 + (s >> 8)) >> 8 divides by 255 exactly.
[[gnu::always_inline]] inline TORVIK_TARGET_AVX2 __m256i blendOver(__m256i terms, __m256i below)
{
    const __m256i inverse = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(terms, 0xFF), 0xFF);
    const __m256i s = _mm256_add_epi16(terms, _mm256_mullo_epi16(below, inverse));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(s, _mm256_set1_epi16(1)), _mm256_srli_epi16(s, 8)), 8);
}

// The row laid over the picture as it is composed, sixteen cells at a time:
// cold cells show the picture, with its transparent pixels cleared; where
// the sixteen pixels below are opaque, each flame pixel's terms are looked
// up and blended in one go, without writing the flame first. Other cells
// are composed and then laid over as the baseline does.
TORVIK_TARGET_AVX2 void composeOverRowAvx2(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask,
                                           const std::uint8_t* under, std::size_t count, Shown shown,
                                           const FlamePixels& pixels)
{
    if (shown == Shown::nowhere) {
        composeOverRow(pixel, heat, mask, under, count, shown, pixels);
        return;
    }
    const long long* terms = reinterpret_cast<const long long*>(pixels.overTerms.data());
    const __m128i zero = _mm_setzero_si128();
    const __m256i alphaBits = _mm256_set1_epi32(std::int32_t(0xFF000000u));
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        // The picture comes from far beyond the caches: a line is asked for
        // ahead of its reads.
        __builtin_prefetch(under + 4 * x + 2048, 0, 3);
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heat + x));
        if (shown != Shown::everywhere) {
            const __m128i off = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x)), zero);
            v = shown == Shown::onMask ? _mm_andnot_si128(off, v) : _mm_and_si128(off, v);
        }
        std::uint8_t* out = pixel + 4 * x;
        const std::uint8_t* below = under + 4 * x;
        const __m256i below0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below));
        const __m256i below1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + 32));
        const __m256i alpha0 = _mm256_and_si256(below0, alphaBits);
        const __m256i alpha1 = _mm256_and_si256(below1, alphaBits);
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) == 0xFFFF) {
            const __m256i zeros = _mm256_setzero_si256();
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                                _mm256_andnot_si256(_mm256_cmpeq_epi32(alpha0, zeros), below0));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                                _mm256_andnot_si256(_mm256_cmpeq_epi32(alpha1, zeros), below1));
            continue;
        }
        const __m256i opaque =
            _mm256_and_si256(_mm256_cmpeq_epi32(alpha0, alphaBits), _mm256_cmpeq_epi32(alpha1, alphaBits));
        if (_mm256_movemask_epi8(opaque) != -1) {
            composeClearedCells(out, heat + x, mask + x, 16, shown, pixels);
            layRowOver(out, below, 16);
            continue;
        }
        // The terms are looked up one by one: sixteen loads and inserts
        // take fewer cycles than four 64-bit gathers (a row in the caches
        // is laid over a fifth faster).
        const std::uint64_t halves[2] = {std::uint64_t(_mm_cvtsi128_si64(v)),
                                         std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)))};
        for (int half = 0; half < 2; ++half) {
            const __m256i b = half == 0 ? below0 : below1;
            const std::uint64_t h = halves[half];
            const __m256i lowTerms = _mm256_set_epi64x(terms[(h >> 24) & 0xFF], terms[(h >> 16) & 0xFF],
                                                       terms[(h >> 8) & 0xFF], terms[h & 0xFF]);
            const __m256i highTerms = _mm256_set_epi64x(terms[h >> 56], terms[(h >> 48) & 0xFF],
                                                        terms[(h >> 40) & 0xFF], terms[(h >> 32) & 0xFF]);
            const __m256i low = blendOver(lowTerms, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(b)));
            const __m256i high = blendOver(highTerms, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(b, 1)));
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * half), _mm256_or_si256(packed, alphaBits));
        }
    }
    composeOverRow(pixel + 4 * x, heat + x, mask + x, under + 4 * x, count - x, shown, pixels);
}

// GCC 12's AVX-512 intrinsics hand an undefined vector to the unused merge
// operand of their builtins, which its flow analysis takes for a read.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// One channel's 256-byte table in four registers.
struct ChannelTable {
    __m512i quarter0, quarter1, quarter2, quarter3;
};

[[gnu::always_inline]] inline TORVIK_TARGET_AVX512 ChannelTable loadChannel(const std::uint8_t* table)
{
    // Unaligned loads: a 64-byte alignment of the table is not kept
    // everywhere (AddressSanitizer's stack frames break it).
    return {_mm512_loadu_si512(table), _mm512_loadu_si512(table + 64), _mm512_loadu_si512(table + 128),
            _mm512_loadu_si512(table + 192)};
}

// Table entry v of every byte v: two two-register permutes, chosen by v's
// top bit.
[[gnu::always_inline]] inline TORVIK_TARGET_AVX512 __m512i lookUp(__m512i v, __mmask64 upper, const ChannelTable& t)
{
    return _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(t.quarter0, v, t.quarter1),
                                  _mm512_permutex2var_epi8(t.quarter2, v, t.quarter3));
}

// Sixty-four cells at a time: each channel of the flame pixels is looked up
// by byte permutes. The heats are first put in the order that the in-lane
// interleaving of the four channels turns back into pixel order.
TORVIK_TARGET_AVX512 void composeClearedRowAvx512(std::uint8_t* pixel, const std::uint8_t* heat,
                                                  const std::uint8_t* mask, std::size_t count, Shown shown,
                                                  const FlamePixels& pixels)
{
    if (shown == Shown::nowhere) {
        std::memset(pixel, 0, 4 * count);
        return;
    }
    const ChannelTable red = loadChannel(pixels.channels[0].data());
    const ChannelTable green = loadChannel(pixels.channels[1].data());
    const ChannelTable blue = loadChannel(pixels.channels[2].data());
    const ChannelTable alpha = loadChannel(pixels.channels[3].data());
    // Byte 16 lane + 4 quarter + i takes cell 16 quarter + 4 lane + i.
    std::uint8_t order[64];
    for (int p = 0; p < 64; ++p)
        order[p] = std::uint8_t(16 * (p % 16 / 4) + 4 * (p / 16) + p % 4);
    const __m512i reorder = _mm512_loadu_si512(order);
    for (std::size_t x = 0; x < count; x += 64) {
        const std::size_t n = std::min<std::size_t>(64, count - x);
        const __mmask64 inRow = n == 64 ? ~__mmask64(0) : (__mmask64(1) << n) - 1;
        __m512i v = _mm512_maskz_loadu_epi8(inRow, heat + x);
        if (shown != Shown::everywhere) {
            const __m512i m = _mm512_maskz_loadu_epi8(inRow, mask + x);
            const __mmask64 keep = shown == Shown::onMask ? _mm512_test_epi8_mask(m, m) : _mm512_testn_epi8_mask(m, m);
            v = _mm512_maskz_mov_epi8(keep, v);
        }
        v = _mm512_permutexvar_epi8(reorder, v);
        const __mmask64 upper = _mm512_movepi8_mask(v);
        const __m512i r = lookUp(v, upper, red);
        const __m512i g = lookUp(v, upper, green);
        const __m512i b = lookUp(v, upper, blue);
        const __m512i a = lookUp(v, upper, alpha);
        const __m512i rgLow = _mm512_unpacklo_epi8(r, g);
        const __m512i rgHigh = _mm512_unpackhi_epi8(r, g);
        const __m512i baLow = _mm512_unpacklo_epi8(b, a);
        const __m512i baHigh = _mm512_unpackhi_epi8(b, a);
        std::uint8_t* out = pixel + 4 * x;
        if (n == 64) {
            _mm512_storeu_si512(out, _mm512_unpacklo_epi16(rgLow, baLow));
            _mm512_storeu_si512(out + 64, _mm512_unpackhi_epi16(rgLow, baLow));
            _mm512_storeu_si512(out + 128, _mm512_unpacklo_epi16(rgHigh, baHigh));
            _mm512_storeu_si512(out + 192, _mm512_unpackhi_epi16(rgHigh, baHigh));
        } else {
            _mm512_mask_storeu_epi32(out, __mmask16(inRow), _mm512_unpacklo_epi16(rgLow, baLow));
            _mm512_mask_storeu_epi32(out + 64, __mmask16(inRow >> 16), _mm512_unpackhi_epi16(rgLow, baLow));
            _mm512_mask_storeu_epi32(out + 128, __mmask16(inRow >> 32), _mm512_unpacklo_epi16(rgHigh, baHigh));
            _mm512_mask_storeu_epi32(out + 192, __mmask16(inRow >> 48), _mm512_unpackhi_epi16(rgHigh, baHigh));
        }
    }
}
#pragma GCC diagnostic pop
#endif

// The compositing kernels that have forms beyond the baseline.
struct CompositingKernels {
    void (*composeClearedRow)(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask,
                              std::size_t count, Shown shown, const FlamePixels& pixels);
    void (*composeOverRow)(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask,
                           const std::uint8_t* under, std::size_t count, Shown shown, const FlamePixels& pixels);
};

constexpr CompositingKernels compositingKernelsFor(VectorLevel level)
{
    CompositingKernels kernels{composeClearedRowBaseline, composeOverRow};
#if TORVIK_X86_KERNELS
    if (level >= VectorLevel::avx2) {
        kernels.composeClearedRow = composeClearedRowAvx2;
        kernels.composeOverRow = composeOverRowAvx2;
    }
    if (level >= VectorLevel::avx512vbmi)
        kernels.composeClearedRow = composeClearedRowAvx512;
#else
    (void)level;
#endif
    return kernels;
}

const CompositingKernels& compositingKernels()
{
    return kernelsOfCurrentLevel<CompositingKernels, compositingKernelsFor>();
}

// One flame pixel over a painted frame: nothing, the glow's black, a blend
// or a written flame, as the plain stage has it.
void composeCell(std::uint8_t* pixel, std::uint8_t v, std::uint8_t maskCell, Shown shown, bool useGlow,
                 const std::array<FlameLook, 256>& looks)
{
    if (v == 0) {
        if (useGlow && pixel[3] == 0)
            pixel[0] = pixel[1] = pixel[2] = 0;
        return;
    }
    if (isShown(shown, maskCell))
        paintFlame(pixel, looks[v]);
}

// Over a painted frame, sixteen cells at a time where all are cold (a
// transition's fire burns along its edge only): they leave their pixels as
// they are, or with the glow make the transparent ones black, which clears
// them whole as their alpha is already 0. Other cells go one at a time.
void composeRow(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask, int width,
                const CompositeInputs& inputs, const std::array<FlameLook, 256>& looks)
{
    const Shown shown = shownOf(inputs.maskType);
    const std::size_t count = std::size_t(width);
    std::size_t x = 0;
#if TORVIK_X86_KERNELS
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(std::int32_t(0xFF000000u));
    for (; x + 16 <= count; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heat + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) != 0xFFFF) {
            for (std::size_t i = x; i < x + 16; ++i)
                composeCell(pixel + 4 * i, heat[i], mask[i], shown, inputs.useGlow, looks);
            continue;
        }
        if (!inputs.useGlow)
            continue;
        for (std::size_t k = 0; k < 4; ++k) {
            __m128i* four = reinterpret_cast<__m128i*>(pixel + 4 * x + 16 * k);
            const __m128i d = _mm_loadu_si128(four);
            const __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(d, alphaBits), zero);
            _mm_storeu_si128(four, _mm_andnot_si128(transparent, d));
        }
    }
#endif
    for (; x < count; ++x)
        composeCell(pixel + 4 * x, heat[x], mask[x], shown, inputs.useGlow, looks);
}

} // namespace

void composeFlames(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                   std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
                   const ColorTable& colorTable, const CompositeInputs& inputs, bool destinationCleared, Lanes& lanes)
{
    std::array<FlameLook, 256> looks;
    for (std::size_t v = 1; v < looks.size(); ++v)
        looks[v] = flameLook(std::uint8_t(v), colorTable, inputs.alpha);
    const FlamePixels pixels = flamePixels(looks);
    const Shown shown = shownOf(inputs.maskType);
    const auto clearedRow = compositingKernels().composeClearedRow;
    const auto overRow = compositingKernels().composeOverRow;

    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    const std::size_t rowBytes = rowBytesOf(rowStride);
    const std::size_t pictureBytes = 4 * std::size_t(width);
    const bool over = destinationCleared && !inputs.under.empty();
    lanes.run([&](int lane, int laneCount) {
        const int first = int(std::int64_t(height) * lane / laneCount);
        const int end = int(std::int64_t(height) * (lane + 1) / laneCount);
        for (int i = first; i < end; ++i) {
            const int y = inMemoryOrder(i, first, end, rowStride);
            const std::size_t offset = rowOffset(y, height, rowStride);
            std::uint8_t* row = destination.data() + offset;
            const std::size_t cellRow = geometry.shownCellOf(0, y);
            if (destinationCleared) {
                // Row 0 and the pixels past the picture stay cleared.
                if (y == 0) {
                    std::memset(row, 0, rowBytes);
                    if (over)
                        layRowOver(row, inputs.under.data() + offset, rowBytes / 4);
                } else if (over) {
                    overRow(row, heatPlane.data() + cellRow, maskPlane.data() + cellRow, inputs.under.data() + offset,
                            std::size_t(width), shown, pixels);
                    std::memset(row + pictureBytes, 0, rowBytes - pictureBytes);
                    layRowOver(row + pictureBytes, inputs.under.data() + offset + pictureBytes,
                               (rowBytes - pictureBytes) / 4);
                } else {
                    clearedRow(row, heatPlane.data() + cellRow, maskPlane.data() + cellRow, std::size_t(width), shown,
                               pixels);
                    std::memset(row + pictureBytes, 0, rowBytes - pictureBytes);
                }
            } else if (y != 0) {
                composeRow(row, heatPlane.data() + cellRow, maskPlane.data() + cellRow, width, inputs, looks);
            }
        }
    });
}

} // namespace torvik::optimised
