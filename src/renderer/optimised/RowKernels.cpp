/*
 * Byte-wise row kernels behind RowKernels.h, each built as a scalar loop with, under
 * TORVIK_X86_KERNELS, a 16-byte SSE2 loop in front of it. averageRow, overlayAbove, countOpen and
 * visitRow also have AVX2 or AVX-512 forms, gathered into constexpr tables by VectorLevel and
 * fetched through kernelsOfCurrentLevel; the public functions only forward through those tables.
 * The AVX2 forms hand their leftover cells to the baseline form, while the AVX-512 forms mask
 * their last partial vector instead of keeping a tail. visitRow's vector forms keep the scalar
 * visit order, in which each visit reads the neighbour an earlier visit already cooled.
 */
#include "renderer/optimised/RowKernels.h"

#include <algorithm>

#include "renderer/optimised/KernelTargets.h"
#include "renderer/optimised/VectorLevel.h"

namespace torvik::optimised {

namespace {

#if TORVIK_X86_KERNELS

// Bytes per SSE2 vector. The loops below run only while i + 16 <= count, so a load never passes
// count and at most 15 cells are left for the scalar tail.
constexpr std::size_t lanes = 16;

// Unaligned loads and stores, so rows and planes may start at any byte.
__m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Unsigned byte a > b: the saturated difference is not zero.
__m128i greater(__m128i a, __m128i b)
{
    // SSE2 has no unsigned byte compare. subs_epu8(a, b) is zero exactly when a <= b, the cmpeq
    // marks those bytes, and the xor inverts the mark. Example: a = 9, b = 7 gives 2, which
    // becomes 0xFF; a = 5, b = 7 gives 0, which becomes 0x00.
    return _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(a, b), _mm_setzero_si128()), _mm_set1_epi8(-1));
}

__m128i select(__m128i condition, __m128i whenTrue, __m128i whenFalse)
{
    // A bitwise select, so each condition byte must be all ones or all zeros, as the comparisons
    // above produce.
    return _mm_or_si128(_mm_and_si128(condition, whenTrue), _mm_andnot_si128(condition, whenFalse));
}

#endif

// The bytes are widened to 16-bit words so that the four-way sum fits: at most 4·255 = 1020, and
// 1020 >> 2 = 255. For that reason packus never has to saturate. unpacklo takes bytes 0–7 and
// unpackhi bytes 8–15, and the pack puts them back in their original order.
void averageRowBaseline(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, const std::uint8_t* d,
                        std::uint8_t* out, std::size_t count)
{
    std::size_t i = 0;
#if TORVIK_X86_KERNELS
    const __m128i zero = _mm_setzero_si128();
    for (; i + lanes <= count; i += lanes) {
        const __m128i va = load(a + i);
        const __m128i vb = load(b + i);
        const __m128i vc = load(c + i);
        const __m128i vd = load(d + i);
        auto half = [&](auto unpack) {
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(unpack(va, zero), unpack(vb, zero)),
                                              _mm_add_epi16(unpack(vc, zero), unpack(vd, zero)));
            return _mm_srli_epi16(sum, 2);
        };
        const __m128i low = half([](__m128i x, __m128i y) { return _mm_unpacklo_epi8(x, y); });
        const __m128i high = half([](__m128i x, __m128i y) { return _mm_unpackhi_epi8(x, y); });
        store(out + i, _mm_packus_epi16(low, high));
    }
#endif
    // The scalar tail: the last count mod 16 cells, or every cell when the x86 kernels are not
    // built.
    for (; i < count; ++i)
        out[i] = std::uint8_t((a[i] + b[i] + c[i] + d[i]) >> 2);
}

// Where over exceeds threshold the drop's byte replaces the plane's, and elsewhere the plane keeps
// its value. With threshold 255 nothing is written.
void overlayAboveBaseline(std::uint8_t* plane, const std::uint8_t* over, std::size_t count, std::uint8_t threshold)
{
    std::size_t i = 0;
#if TORVIK_X86_KERNELS
    const __m128i limit = _mm_set1_epi8(char(threshold));
    for (; i + lanes <= count; i += lanes) {
        const __m128i v = load(over + i);
        store(plane + i, select(greater(v, limit), v, load(plane + i)));
    }
#endif
    for (; i < count; ++i)
        if (over[i] > threshold)
            plane[i] = over[i];
}

std::size_t countOpenBaseline(const std::uint8_t* plane, const std::uint8_t* mask, std::size_t count,
                              std::uint8_t limit)
{
    std::size_t open = 0;
    std::size_t i = 0;
#if TORVIK_X86_KERNELS
    auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i highestOpen = _mm_set1_epi8(char(limit - 1));
    __m128i sums = zero; // per half of the vector
    for (; i + 16 <= count; i += 16) {
        const __m128i cell = load(plane + i);
        // The test cell < limit is written as min(cell, limit − 1) == cell because SSE2 lacks an
        // unsigned less-than. Example with limit 10: cell 9 gives min 9, which is equal, so the
        // cell is open; cell 10 gives min 9, which differs, so it is closed.
        const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(cell, highestOpen), cell);
        const __m128i cellOpen = _mm_andnot_si128(_mm_cmpeq_epi8(load(mask + i), zero), below);
        // Each open byte is turned into 1, and sad_epu8 against zero sums each 8-byte half into a
        // 64-bit lane. The running sums stay in vector form until after the loop, where the two
        // halves are added together.
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(cellOpen, _mm_set1_epi8(1)), zero));
    }
    open = std::size_t(_mm_cvtsi128_si64(sums)) + std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < count; ++i)
        open += mask[i] != 0 && plane[i] < limit ? 1 : 0;
    return open;
}

#if TORVIK_X86_KERNELS

// Whole planes go through these two every step: wider vectors pay there.
// Bytes are widened to words within each 128-bit lane and packed back the
// same way, so they come out in order.
TORVIK_TARGET_AVX2 void averageRowAvx2(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                                       const std::uint8_t* d, std::uint8_t* out, std::size_t count)
{
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        const __m256i vc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + i));
        const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i low = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero)),
                             _mm256_add_epi16(_mm256_unpacklo_epi8(vc, zero), _mm256_unpacklo_epi8(vd, zero))),
            2);
        const __m256i high = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero)),
                             _mm256_add_epi16(_mm256_unpackhi_epi8(vc, zero), _mm256_unpackhi_epi8(vd, zero))),
            2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, high));
    }
    // The fewer than 32 cells left over go to the SSE2 baseline, which may take one more 16-cell
    // step before its scalar loop.
    averageRowBaseline(a + i, b + i, c + i, d + i, out + i, count - i);
}

// The drops' overlay, thirty-two cells at a time.
TORVIK_TARGET_AVX2 void overlayAboveAvx2(std::uint8_t* plane, const std::uint8_t* over, std::size_t count,
                                         std::uint8_t threshold)
{
    const __m256i limit = _mm256_set1_epi8(char(threshold));
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(over + i));
        // v > threshold: the saturated difference is not zero.
        const __m256i notAbove = _mm256_cmpeq_epi8(_mm256_subs_epu8(v, limit), zero);
        const __m256i cell = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane + i));
        // blendv takes the plane's current byte where notAbove is set and the drop's byte
        // everywhere else.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane + i), _mm256_blendv_epi8(v, cell, notAbove));
    }
    overlayAboveBaseline(plane + i, over + i, count - i, threshold);
}

TORVIK_TARGET_AVX512 void averageRowAvx512(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c,
                                           const std::uint8_t* d, std::uint8_t* out, std::size_t count)
{
    const __m512i zero = _mm512_setzero_si512();
    for (std::size_t i = 0; i < count; i += 64) {
        const std::size_t remaining = count - i;
        // The mask covers only the cells still in the row. Example: remaining = 5 gives (1 << 5) −
        // 1 = 0b11111. A full vector uses all ones instead, because shifting by 64 would be
        // undefined. The masked loads zero the other lanes without reading past the row, and the
        // masked store writes only in-row bytes, so no tail loop is needed. When count is 0 the
        // loop never runs.
        const __mmask64 inRow = remaining >= 64 ? ~__mmask64(0) : (__mmask64(1) << remaining) - 1;
        const __m512i va = _mm512_maskz_loadu_epi8(inRow, a + i);
        const __m512i vb = _mm512_maskz_loadu_epi8(inRow, b + i);
        const __m512i vc = _mm512_maskz_loadu_epi8(inRow, c + i);
        const __m512i vd = _mm512_maskz_loadu_epi8(inRow, d + i);
        const __m512i low = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_add_epi16(_mm512_unpacklo_epi8(va, zero), _mm512_unpacklo_epi8(vb, zero)),
                             _mm512_add_epi16(_mm512_unpacklo_epi8(vc, zero), _mm512_unpacklo_epi8(vd, zero))),
            2);
        const __m512i high = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_add_epi16(_mm512_unpackhi_epi8(va, zero), _mm512_unpackhi_epi8(vb, zero)),
                             _mm512_add_epi16(_mm512_unpackhi_epi8(vc, zero), _mm512_unpackhi_epi8(vd, zero))),
            2);
        _mm512_mask_storeu_epi8(out + i, inRow, _mm512_packus_epi16(low, high));
    }
}

// Only the cells that take the drop's value are stored.
TORVIK_TARGET_AVX512 void overlayAboveAvx512(std::uint8_t* plane, const std::uint8_t* over, std::size_t count,
                                             std::uint8_t threshold)
{
    const __m512i limit = _mm512_set1_epi8(char(threshold));
    for (std::size_t i = 0; i < count; i += 64) {
        const std::size_t remaining = count - i;
        const __mmask64 inRow = remaining >= 64 ? ~__mmask64(0) : (__mmask64(1) << remaining) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(inRow, over + i);
        // The compare is masked by inRow, so lanes past the row are never selected. Only bytes
        // greater than threshold are stored, and all others are left untouched in memory.
        _mm512_mask_storeu_epi8(plane + i, _mm512_mask_cmpgt_epu8_mask(inRow, v, limit), v);
    }
}

// test_epi8_mask selects the lanes whose mask byte is nonzero; lanes past the row were zeroed by
// the load, so they drop out. That selection masks the unsigned less-than compare, and the
// popcount of the resulting 64-bit mask gives the number of open cells in the chunk.
TORVIK_TARGET_AVX512 std::size_t countOpenAvx512(const std::uint8_t* plane, const std::uint8_t* mask, std::size_t count,
                                                 std::uint8_t limit)
{
    const __m512i below = _mm512_set1_epi8(char(limit));
    std::size_t open = 0;
    for (std::size_t i = 0; i < count; i += 64) {
        const std::size_t remaining = count - i;
        const __mmask64 inRow = remaining >= 64 ? ~__mmask64(0) : (__mmask64(1) << remaining) - 1;
        const __m512i onMask = _mm512_maskz_loadu_epi8(inRow, mask + i);
        open += std::size_t(__builtin_popcountll(_mm512_mask_cmplt_epu8_mask(
            _mm512_test_epi8_mask(onMask, onMask), _mm512_maskz_loadu_epi8(inRow, plane + i), below)));
    }
    return open;
}

#endif

// The row kernels that have forms beyond the baseline.
struct WideRowKernels {
    void (*averageRow)(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                       std::uint8_t*, std::size_t);
    void (*overlayAbove)(std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t);
    std::size_t (*countOpen)(const std::uint8_t*, const std::uint8_t*, std::size_t, std::uint8_t);
};

// The table starts from the baseline forms and is overwritten as the level rises. countOpen has no
// AVX2 form, so at the avx2 level it stays the baseline, while avx512vbmi replaces all three
// entries.
constexpr WideRowKernels rowKernelsFor(VectorLevel level)
{
    WideRowKernels kernels{averageRowBaseline, overlayAboveBaseline, countOpenBaseline};
#if TORVIK_X86_KERNELS
    if (level >= VectorLevel::avx2) {
        kernels.averageRow = averageRowAvx2;
        kernels.overlayAbove = overlayAboveAvx2;
    }
    if (level >= VectorLevel::avx512vbmi) {
        kernels.averageRow = averageRowAvx512;
        kernels.overlayAbove = overlayAboveAvx512;
        kernels.countOpen = countOpenAvx512;
    }
#else
    (void)level;
#endif
    return kernels;
}

// Every public row kernel below reaches its form through this table.
const WideRowKernels& rowKernels() { return kernelsOfCurrentLevel<WideRowKernels, rowKernelsFor>(); }

} // namespace

void averageRow(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, const std::uint8_t* d,
                std::uint8_t* out, std::size_t count)
{
    rowKernels().averageRow(a, b, c, d, out, count);
}

void overlayAbove(std::uint8_t* plane, const std::uint8_t* over, std::size_t count, std::uint8_t threshold)
{
    rowKernels().overlayAbove(plane, over, count, threshold);
}

std::size_t countOpen(const std::uint8_t* plane, const std::uint8_t* mask, std::size_t count, std::uint8_t limit)
{
    return rowKernels().countOpen(plane, mask, count, limit);
}

// SSE2 only. onMask marks the nonzero mask bytes, and write keeps those where limit > cell.
// Example: mask 1, limit 50, cell 20 takes value; mask 1, limit 20, cell 20 keeps 20; mask 0
// always keeps the cell.
void stampBelow(std::uint8_t* plane, const std::uint8_t* mask, const std::uint8_t* limit, const std::uint8_t* value,
                std::size_t count)
{
    std::size_t i = 0;
#if TORVIK_X86_KERNELS
    const __m128i zero = _mm_setzero_si128();
    for (; i + lanes <= count; i += lanes) {
        const __m128i cell = load(plane + i);
        const __m128i onMask = _mm_xor_si128(_mm_cmpeq_epi8(load(mask + i), zero), _mm_set1_epi8(-1));
        const __m128i write = _mm_and_si128(onMask, greater(load(limit + i), cell));
        store(plane + i, select(write, load(value + i), cell));
    }
#endif
    for (; i < count; ++i)
        if (mask[i] != 0 && plane[i] < limit[i])
            plane[i] = value[i];
}

// Raises the cell to over, then caps it. Example: plane 10, over 200, ceiling 150 gives 150. A
// ceiling below the plane's own value lowers the cell as well.
void raiseAndClamp(std::uint8_t* plane, const std::uint8_t* over, std::size_t count, std::uint8_t ceiling)
{
    std::size_t i = 0;
#if TORVIK_X86_KERNELS
    const __m128i top = _mm_set1_epi8(char(ceiling));
    for (; i + lanes <= count; i += lanes)
        store(plane + i, _mm_min_epu8(_mm_max_epu8(load(plane + i), load(over + i)), top));
#endif
    for (; i < count; ++i)
        plane[i] = std::min(std::max(plane[i], over[i]), ceiling);
}

namespace {

// Reads columns c − 1 and c + 1, so a row visited over columns 1 to count needs readable cells at
// 0 and count + 1. The target is averaged before the cell cools, so it sees the cell's own value
// before cooling. Whichever neighbour was visited earlier is seen already cooled.
void visitCell(std::uint8_t* row, const std::uint8_t* across, std::uint8_t* target, std::size_t c,
               const Cooling& cooling)
{
    target[c] = std::uint8_t((row[c] + row[c - 1] + row[c + 1] + across[c]) >> 2);
    row[c] = cooling(row[c]);
}

} // namespace

#if TORVIK_X86_KERNELS

namespace {

// Cooling's rule on 16 cells. Above oxygen the saturating subtraction is exact. Above turbulence
// the plain subtraction does not wrap provided randomCooling ≤ turbulence. Otherwise the cell
// loses 3, floored at 0. Example with oxygen 200, turbulence 40, randomCooling 10: 220 becomes 20,
// 100 becomes 90, 30 becomes 27, and 2 becomes 0.
__m128i coolVector(__m128i v, __m128i oxygen, __m128i turbulence, __m128i randomCooling)
{
    const __m128i lessOxygen = _mm_subs_epu8(v, oxygen);
    const __m128i hot = greater(v, oxygen);
    const __m128i warm = greater(v, turbulence);
    return select(hot, lessOxygen, select(warm, _mm_sub_epi8(v, randomCooling), _mm_subs_epu8(v, _mm_set1_epi8(3))));
}

// The same widen, add, shift and pack as averageRowBaseline, but on four registers.
__m128i average4(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                      _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)));
    const __m128i high = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                                       _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
    return _mm_packus_epi16(_mm_srli_epi16(low, 2), _mm_srli_epi16(high, 2));
}

} // namespace

namespace {

void visitRowBaseline(std::uint8_t* row, const std::uint8_t* across, std::uint8_t* target, std::size_t count,
                      const Cooling& cooling, bool ascending)
{
    const __m128i oxygen = _mm_set1_epi8(char(cooling.oxygen));
    const __m128i turbulence = _mm_set1_epi8(char(cooling.turbulence));
    const __m128i randomCooling = _mm_set1_epi8(char(cooling.randomCooling));
    // Sixteen visits at once: their cells are still as they were, and the
    // neighbour visited before each is the one beside it, cooled, or for the
    // first of the sixteen the cell the earlier visits left.
    auto visitSixteen = [&](std::size_t c) {
        const __m128i centre = load(row + c);
        const __m128i cooled = coolVector(centre, oxygen, turbulence, randomCooling);
        __m128i left;
        __m128i right;
        if (ascending) {
            // Ascending, each cell's left neighbour is the one just visited, so it comes from
            // cooled shifted up one byte. Byte 0, which the shift leaves zero, is filled with
            // row[c − 1]: for c = 1 that is the row's untouched cell 0, otherwise it was already
            // cooled by the previous visits. The right neighbours are loaded from the row before
            // the store, so they are still uncooled.
            left = _mm_or_si128(_mm_slli_si128(cooled, 1), _mm_cvtsi32_si128(row[c - 1]));
            right = load(row + c + 1);
        } else {
            left = load(row + c - 1);
            // Descending, each cell's right neighbour has already been visited, so it comes from
            // cooled shifted down one byte. Byte 15 takes row[c + 16], which the visits to its
            // right have already cooled. The left neighbours are read uncooled from the row.
            right = _mm_or_si128(_mm_srli_si128(cooled, 1), _mm_slli_si128(_mm_cvtsi32_si128(row[c + 16]), 15));
        }
        store(target + c, average4(centre, left, right, load(across + c)));
        store(row + c, cooled);
    };
    // Example: count = 37 gives whole = 32. Ascending runs vectors at columns 1 and 17, then
    // scalar visits 33 to 37. Descending visits 37 down to 33 first, then the vectors at 17 and at
    // 1, so every vector finds its right neighbour already visited.
    const std::size_t whole = count / lanes * lanes;
    if (ascending) {
        for (std::size_t c = 1; c < 1 + whole; c += lanes)
            visitSixteen(c);
        for (std::size_t c = 1 + whole; c <= count; ++c)
            visitCell(row, across, target, c, cooling);
    } else {
        for (std::size_t c = count; c > whole; --c)
            visitCell(row, across, target, c, cooling);
        for (std::size_t c = 1 + whole; c > 1; c -= lanes)
            visitSixteen(c - lanes);
    }
}

[[gnu::always_inline]] inline TORVIK_TARGET_AVX2 __m256i greaterAvx2(__m256i a, __m256i b)
{
    return _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_subs_epu8(a, b), _mm256_setzero_si256()), _mm256_set1_epi8(-1));
}

[[gnu::always_inline]] inline TORVIK_TARGET_AVX2 __m256i selectAvx2(__m256i condition, __m256i whenTrue,
                                                                    __m256i whenFalse)
{
    // blendv takes whenTrue where the condition byte's top bit is set; the masks from greaterAvx2
    // have every bit set.
    return _mm256_blendv_epi8(whenFalse, whenTrue, condition);
}

[[gnu::always_inline]] inline TORVIK_TARGET_AVX2 __m256i average4Avx2(__m256i a, __m256i b, __m256i c, __m256i d)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero)),
                         _mm256_add_epi16(_mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(d, zero)));
    const __m256i high =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero)),
                         _mm256_add_epi16(_mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(d, zero)));
    return _mm256_packus_epi16(_mm256_srli_epi16(low, 2), _mm256_srli_epi16(high, 2));
}

[[gnu::always_inline]] inline TORVIK_TARGET_AVX2 __m256i loadAvx2(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Cooling's rule on 32 cells at once.
[[gnu::always_inline]] inline TORVIK_TARGET_AVX2 __m256i coolAvx2(__m256i centre, __m256i oxygen, __m256i turbulence,
                                                                  __m256i randomCooling, __m256i three)
{
    return selectAvx2(greaterAvx2(centre, oxygen), _mm256_subs_epu8(centre, oxygen),
                      selectAvx2(greaterAvx2(centre, turbulence), _mm256_sub_epi8(centre, randomCooling),
                                 _mm256_subs_epu8(centre, three)));
}

// Thirty-two visits at once, as visitSixteen does sixteen: the neighbour
// visited before each comes from the cooled vector shifted by one cell
// across its two halves.
TORVIK_TARGET_AVX2 void visitRowAvx2(std::uint8_t* row, const std::uint8_t* across, std::uint8_t* target,
                                     std::size_t count, const Cooling& cooling, bool ascending)
{
    constexpr std::size_t wide = 32;
    const __m256i oxygen = _mm256_set1_epi8(char(cooling.oxygen));
    const __m256i turbulence = _mm256_set1_epi8(char(cooling.turbulence));
    const __m256i randomCooling = _mm256_set1_epi8(char(cooling.randomCooling));
    const __m256i three = _mm256_set1_epi8(3);
    const std::size_t whole = count / wide * wide;
    if (ascending) {
        for (std::size_t c = 1; c < 1 + whole; c += wide) {
            const __m256i centre = loadAvx2(row + c);
            const __m256i cooled = coolAvx2(centre, oxygen, turbulence, randomCooling, three);
            // Cells c − 1 to c + 30: the cell before from the row, the rest
            // cooled.
            const __m256i lowFirst = _mm256_permute2x128_si256(cooled, cooled, 0x08);
            // permute2x128 with 0x08 builds a vector whose high half is cooled's low half and
            // whose low half is zero. alignr by 15 works within each 128-bit half, so it shifts
            // cooled up one byte across the half boundary, carrying byte 15 into byte 16 and
            // leaving byte 0 at zero. The OR then fills byte 0 with row[c − 1].
            const __m256i left = _mm256_or_si256(_mm256_alignr_epi8(cooled, lowFirst, 15),
                                                 _mm256_zextsi128_si256(_mm_cvtsi32_si128(row[c - 1])));
            const __m256i right = loadAvx2(row + c + 1);
            const __m256i sideways = loadAvx2(across + c);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + c), average4Avx2(centre, left, right, sideways));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + c), cooled);
        }
        // The fewer than 32 cells left are visited by the baseline form, offset so that its column
        // 1 is column whole + 1. At that point row[whole] is already cooled, as the ascending
        // order requires.
        visitRowBaseline(row + whole, across + whole, target + whole, count - whole, cooling, true);
        return;
    }
    // Descending: the cells past the whole vectors first, then the vectors
    // from the right, each taking the cell after it as the later visits left it.
    visitRowBaseline(row + whole, across + whole, target + whole, count - whole, cooling, false);
    for (std::size_t c = 1 + whole; c > 1; c -= wide) {
        const std::size_t at = c - wide;
        const __m256i centre = loadAvx2(row + at);
        const __m256i cooled = coolAvx2(centre, oxygen, turbulence, randomCooling, three);
        // Cells at + 1 to at + 32: the cooled ones, then the cell after from
        // the row.
        const __m256i highLast = _mm256_permute2x128_si256(cooled, cooled, 0x81);
        const __m256i after = _mm256_zextsi128_si256(_mm_cvtsi32_si128(row[at + wide]));
        // permute2x128 with 0x81 moves cooled's high half into the low half and zeros the high
        // half, so alignr by 1 shifts cooled down one byte across the boundary, leaving byte 31 at
        // zero. The byte row[at + 32] is moved into the high half and then shifted up 15 bytes,
        // which places it in byte 31.
        const __m256i right = _mm256_or_si256(_mm256_alignr_epi8(highLast, cooled, 1),
                                              _mm256_slli_si256(_mm256_permute2x128_si256(after, after, 0x08), 15));
        const __m256i left = loadAvx2(row + at - 1);
        const __m256i sideways = loadAvx2(across + at);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + at), average4Avx2(centre, left, right, sideways));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + at), cooled);
    }
}

// The visits' forms beyond the baseline.
struct VisitKernels {
    void (*visitRow)(std::uint8_t* row, const std::uint8_t* across, std::uint8_t* target, std::size_t count,
                     const Cooling& cooling, bool ascending);
};

// Only an AVX2 form exists, so levels above avx2 use it too.
constexpr VisitKernels visitKernelsFor(VectorLevel level)
{
    return {level >= VectorLevel::avx2 ? visitRowAvx2 : visitRowBaseline};
}

} // namespace

void visitRow(std::uint8_t* row, const std::uint8_t* across, std::uint8_t* target, std::size_t count,
              const Cooling& cooling, bool ascending)
{
    kernelsOfCurrentLevel<VisitKernels, visitKernelsFor>().visitRow(row, across, target, count, cooling, ascending);
}

#else

// The scalar form walks i from 1 to count. Descending maps i to count + 1 − i, so for count = 5, i
// = 1 visits column 5 and i = 5 visits column 1.
void visitRow(std::uint8_t* row, const std::uint8_t* across, std::uint8_t* target, std::size_t count,
              const Cooling& cooling, bool ascending)
{
    for (std::size_t i = 1; i <= count; ++i)
        visitCell(row, across, target, ascending ? i : count + 1 - i, cooling);
}

#endif

} // namespace torvik::optimised
