/*
 * Lays straight-alpha 8-bit layers over backgrounds: the renderer's layRowOver serves 8-bit
 * backgrounds and single colours, and a local 16-bit over serves wide ones. When two or three
 * spans are given, only whole pixels within the shortest are touched.
 */
#include "host/LayerCompositing.h"

#include "renderer/LayerOver.h"

#include <algorithm>
#include <cstddef>

namespace torvik {
namespace {

// One pixel over another at 16 bits, the top pixel widened from 8; 64-bit sums, which
// the products of two 16-bit values and a weight outgrow.
void over(std::uint16_t* result, const std::uint8_t* top8, const std::uint16_t* below)
{
    constexpr std::uint64_t one = 65535;
    // Alpha is widened by 257, so 255 becomes exactly 65535 and 128 becomes 32896.
    const std::uint64_t a = top8[3] * 257u;
    // Over an opaque background the result stays opaque, so the weights a and one − a need no
    // division by a total alpha.
    if (below[3] == one) {
        for (int c = 0; c < 3; ++c)
            result[c] = std::uint16_t((top8[c] * 257u * a + below[c] * (one - a) + one / 2) / one);
        result[3] = std::uint16_t(one);
        return;
    }
    const std::uint64_t b = below[3] * (one - a);
    // total is the result's alpha times one: the top's alpha plus the background's alpha scaled by
    // what the top lets through.
    const std::uint64_t total = a * one + b;
    // When both pixels are transparent, total is zero; the result is transparent black, and
    // nothing is divided by zero.
    if (total == 0) {
        std::fill_n(result, 4, std::uint16_t(0));
        return;
    }
    for (int c = 0; c < 3; ++c)
        result[c] = std::uint16_t((top8[c] * 257u * a * one + below[c] * b + total / 2) / total);
    result[3] = std::uint16_t((total + one / 2) / one);
}

} // namespace

void layOver(std::span<std::uint8_t> layer, std::span<const std::uint8_t> background)
{
    const std::size_t pixels = std::min(layer.size(), background.size()) / 4;
    layRowOver(layer.data(), background.data(), pixels);
}

void layOver(std::span<std::uint8_t> layer, const std::array<std::uint8_t, 4>& colour)
{
    // A row of the colour, laid over a stretch at a time.
    constexpr std::size_t stretch = 64;
    std::array<std::uint8_t, 4 * stretch> colours;
    for (std::size_t i = 0; i < colours.size(); i += 4)
        std::copy(colour.begin(), colour.end(), colours.begin() + std::ptrdiff_t(i));
    const std::size_t pixels = layer.size() / 4;
    // The last stretch is cut to the pixels that remain: 150 pixels go as 64, 64 and 22.
    for (std::size_t i = 0; i < pixels; i += stretch)
        layRowOver(layer.data() + 4 * i, colours.data(), std::min(stretch, pixels - i));
}

void layOver(std::span<const std::uint8_t> layer, std::span<const std::uint16_t> background,
             std::span<std::uint16_t> result)
{
    // The count is rounded down to whole pixels of four values.
    const std::size_t values = std::min({layer.size(), background.size(), result.size()}) / 4 * 4;
    for (std::size_t i = 0; i < values; i += 4)
        over(&result[i], &layer[i], &background[i]);
}

} // namespace torvik
