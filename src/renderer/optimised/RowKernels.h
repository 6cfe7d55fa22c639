#pragma once

// Byte-wise row operations the optimised stages share. Each gives exactly
// what the scalar rule written beside it gives, sixteen cells at a time
// where the processor has SSE2 (every x86-64 does).

#include "renderer/optimised/KernelTargets.h"

#include <cstddef>
#include <cstdint>

namespace torvik::optimised {

// The cooling rule of one propagation pass.
struct Cooling {
    std::uint8_t oxygen = 0;
    std::uint8_t turbulence = 0;
    std::uint8_t randomCooling = 0; // never above turbulence

    std::uint8_t operator()(std::uint8_t v) const
    {
        if (v > oxygen)
            return std::uint8_t(v - oxygen);
        if (v > turbulence)
            return std::uint8_t(v - randomCooling);
        return std::uint8_t(v > 3 ? v - 3 : 0);
    }
};

// out[i] = (a[i] + b[i] + c[i] + d[i]) >> 2; out must not overlap the inputs.
void averageRow(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, const std::uint8_t* d,
                std::uint8_t* out, std::size_t count);

// The visits of one row of a pass that targets another row: for columns 1
// to count, ascending or descending, target[c] = (row[c] + row[c − 1] +
// row[c + 1] + across[c]) >> 2 with the row as the visits leave it, then
// row[c] = cooling(row[c]). target and across must not be the row. Thirty-
// two visits at a time with AVX2.
void visitRow(std::uint8_t* row, const std::uint8_t* across, std::uint8_t* target, std::size_t count,
              const Cooling& cooling, bool ascending);

// plane[i] = over[i] where over[i] > threshold.
void overlayAbove(std::uint8_t* plane, const std::uint8_t* over, std::size_t count, std::uint8_t threshold);

// Where mask[i] != 0 and plane[i] < limit[i], plane[i] = value[i].
void stampBelow(std::uint8_t* plane, const std::uint8_t* mask, const std::uint8_t* limit, const std::uint8_t* value,
                std::size_t count);

// plane[i] = min(max(plane[i], over[i]), ceiling).
void raiseAndClamp(std::uint8_t* plane, const std::uint8_t* over, std::size_t count, std::uint8_t ceiling);

// One layer of a disc stamp over one row: where mask[i] != 0 and plane[i] <
// threshold[i], plane[i] = value[i]. With wholeVectors the caller promises
// that the 16-cell step that takes in the last cells may read 16 bytes from
// every pointer and write the plane's back unchanged beyond count. Counting,
// it returns how many cells it wrote (otherwise 0). Inline: discs call it
// for every row, a few cells wide.
template <bool counting = false>
inline std::size_t stampRow(std::uint8_t* plane, const std::uint8_t* mask, const std::uint8_t* threshold,
                            const std::uint8_t* value, std::size_t count, bool wholeVectors)
{
    std::size_t i = 0;
    std::size_t written = 0;
#if TORVIK_X86_KERNELS
    auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(-1);
    auto chunk = [&](std::size_t at, __m128i lanesInUse) {
        const __m128i cell = load(plane + at);
        const __m128i onMask = _mm_andnot_si128(_mm_cmpeq_epi8(load(mask + at), zero), lanesInUse);
        // cell < threshold: the saturated difference is not zero.
        const __m128i below = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(load(threshold + at), cell), zero), ones);
        const __m128i write = _mm_and_si128(onMask, below);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(plane + at),
                         _mm_or_si128(_mm_and_si128(write, load(value + at)), _mm_andnot_si128(write, cell)));
        if constexpr (counting) {
            // Baseline x86-64 has no popcnt; a sum of the bytes does it.
            const __m128i sums = _mm_sad_epu8(_mm_and_si128(write, _mm_set1_epi8(1)), zero);
            written += std::size_t(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        }
    };
    for (; i + 16 <= count; i += 16)
        chunk(i, ones);
    if (i == count)
        return written;
    if (wholeVectors) {
        const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        chunk(i, _mm_cmpgt_epi8(_mm_set1_epi8(char(count - i)), index));
        return written;
    }
#else
    (void)wholeVectors;
#endif
    for (; i < count; ++i)
        if (mask[i] != 0 && plane[i] < threshold[i]) {
            plane[i] = value[i];
            ++written;
        }
    return counting ? written : 0;
}

// How many cells have mask[i] != 0 and plane[i] < limit.
std::size_t countOpen(const std::uint8_t* plane, const std::uint8_t* mask, std::size_t count, std::uint8_t limit);

} // namespace torvik::optimised
