#include "renderer/optimised/TransitionCutOut.h"

#include "effect/FilterParameters.h"
#include "renderer/FrameLayout.h"
#include "renderer/SweepCurve.h"
#include "renderer/optimised/KernelTargets.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace torvik::optimised {

namespace {

// The coordinates across the edge that a cut clears at one point along it,
// first to last; none where first > last.
struct Stretch {
    int first = 1;
    int last = 0;
};

constexpr int far = 1 << 30;
constexpr Stretch everything{-far, far};
constexpr Stretch nothing{1, 0};
constexpr int before = -1; // the edge lies before the area; −2 beyond it

// Where pageClears(direction, p, c) of the plain stage holds.
Stretch pageStretch(int direction, int p)
{
    switch (direction) {
    case 6:
        return p >= 0 ? Stretch{-far, p} : p != before ? everything : nothing;
    case 2:
    case 0:
        return p >= 0 ? Stretch{p + 1, far} : p == before ? everything : nothing;
    case 1:
    case 7:
        return p >= 0 ? Stretch{p, far} : p == before ? everything : nothing;
    default: // 3, 4 and 5
        return p >= 0 ? Stretch{-far, p - 1} : p != before ? everything : nothing;
    }
}

// The band of Blend between its two edges: along the rows (directions 2 and
// 6) high edge t and low edge o, along the columns high o and low t.
Stretch blendRowStretch(int t, int o)
{
    if (t >= 0)
        return {o, t};
    if (o >= 0)
        return {o, far};
    return everything;
}

Stretch blendColumnStretch(int o, int t)
{
    if (o >= 0)
        return {t, o};
    if (t >= 0)
        return {t, far};
    return o != t ? everything : nothing;
}

// count source pixels into the destination, made opaque where asked.
void copyPixels(std::uint8_t* to, const std::uint8_t* from, std::size_t count, bool opaque)
{
    if (!opaque) {
        std::memcpy(to, from, 4 * count);
        return;
    }
    std::size_t x = 0;
#if TORVIK_X86_KERNELS
    const __m128i alpha = _mm_set1_epi32(std::int32_t(0xFF000000u));
    for (; x + 4 <= count; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x)), alpha));
#endif
    for (; x < count; ++x) {
        std::memcpy(to + 4 * x, from + 4 * x, 3);
        to[4 * x + 3] = 255;
    }
}

// A row cut where coordinates first to last of it are cleared.
void cutRowStretch(std::uint8_t* to, const std::uint8_t* from, int width, Stretch stretch, bool opaque)
{
    const int first = std::clamp(stretch.first, 0, width);
    const int end = std::clamp(stretch.last + 1, first, width);
    copyPixels(to, from, std::size_t(first), opaque);
    std::memset(to + 4 * std::size_t(first), 0, 4 * std::size_t(end - first));
    copyPixels(to + 4 * std::size_t(end), from + 4 * std::size_t(end), std::size_t(width - end), opaque);
}

// Row y where column x is cleared when first[x] ≤ y ≤ last[x].
void cutRowColumns(std::uint8_t* to, const std::uint8_t* from, int width, int y, const std::int32_t* first,
                   const std::int32_t* last, bool opaque)
{
    std::size_t x = 0;
    const std::size_t count = std::size_t(width);
#if TORVIK_X86_KERNELS
    const __m128i row = _mm_set1_epi32(y);
    const __m128i alpha = _mm_set1_epi32(opaque ? std::int32_t(0xFF000000u) : 0);
    for (; x + 4 <= count; x += 4) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + x));
        // Kept where first > y or y > last.
        const __m128i kept = _mm_or_si128(_mm_cmpgt_epi32(low, row), _mm_cmpgt_epi32(row, high));
        const __m128i pixels = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x)), alpha);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * x), _mm_and_si128(kept, pixels));
    }
#endif
    for (; x < count; ++x) {
        if (first[x] <= y && y <= last[x])
            std::memset(to + 4 * x, 0, 4);
        else
            copyPixels(to + 4 * x, from + 4 * x, 1, opaque);
    }
}

} // namespace

bool cutOutDestination(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, int width, int height,
                       int rowStride, const Transition& transition, bool useAlphaChannel, Lanes& lanes)
{
    const float f = transition.phase / 255.0f;
    const int type = transition.effectType;
    const int direction = transition.effectDirection;
    const bool straight = type == effectBlend || (type == effectPage && direction >= 0 && direction <= 7);
    const bool round = type == effectGate || type == effectHole;
    // The ends of the phase, and the cuts that write nothing, as the plain
    // stage has them.
    if (f <= 0.0f || f >= 1.0f || (!straight && !round))
        return torvik::cutOutDestination(destination, source, width, height, rowStride, transition, useAlphaChannel);

    const bool alongRows = direction == 2 || direction == 6;
    const float hi = f / 2.0f + 0.5f;
    const float lo = 0.5f - f / 2.0f;
    // An edge along the columns clears a stretch of rows in each column.
    std::vector<std::int32_t> firstRow;
    std::vector<std::int32_t> lastRow;
    if (straight && !alongRows) {
        firstRow.resize(std::size_t(width));
        lastRow.resize(std::size_t(width));
        for (int x = 0; x < width; ++x) {
            const Stretch stretch = type == effectPage
                                        ? pageStretch(direction, sweepPosition(x, f, width, height, direction))
                                        : blendColumnStretch(sweepPosition(x, hi, width, height, direction),
                                                             sweepPosition(x, lo, width, height, direction));
            firstRow[std::size_t(x)] = stretch.first;
            lastRow[std::size_t(x)] = stretch.last;
        }
    }
    lanes.run([&](int lane, int laneCount) {
        const int end = int(std::int64_t(height) * (lane + 1) / laneCount);
        for (int y = int(std::int64_t(height) * lane / laneCount); y < end; ++y) {
            std::uint8_t* to = destination.data() + rowOffset(y, height, rowStride);
            const std::uint8_t* from = source.data() + rowOffset(y, height, rowStride);
            if (round) {
                for (int x = 0; x < width; ++x) {
                    if (roundClears(x, y, width, height, f, type == effectGate))
                        std::memset(to + 4 * std::size_t(x), 0, 4);
                    else
                        copyPixels(to + 4 * std::size_t(x), from + 4 * std::size_t(x), 1, useAlphaChannel);
                }
            } else if (alongRows) {
                // Blend cuts with kind 2 in either direction.
                const Stretch stretch = type == effectPage
                                            ? pageStretch(direction, sweepPosition(y, f, width, height, direction))
                                            : blendRowStretch(sweepPosition(y, hi, width, height, 2),
                                                              sweepPosition(y, lo, width, height, 2));
                cutRowStretch(to, from, width, stretch, useAlphaChannel);
            } else {
                cutRowColumns(to, from, width, y, firstRow.data(), lastRow.data(), useAlphaChannel);
            }
        }
    });
    return true;
}

} // namespace torvik::optimised
