#pragma once

// One picture laid over another, both with straight alpha: the flame layer
// over the picture under it, by the renderer where a host asks it to, and by
// the hosts themselves. Pixels are 4 bytes, three colour channels in any
// order (the same in both) and the alpha last.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace torvik {

// top over below, into top, rounded to nearest.
inline void layPixelOver(std::uint8_t* top, const std::uint8_t* below)
{
    const std::uint32_t a = top[3];
    if (below[3] == 255) {
        // The usual case, a picture or a colour: the same sum with a
        // constant divisor, which the compiler turns into a multiplication.
        for (int c = 0; c < 3; ++c)
            top[c] = std::uint8_t((top[c] * a + below[c] * (255 - a) + 127) / 255);
        top[3] = 255;
        return;
    }
    const std::uint32_t b = below[3] * (255 - a);
    const std::uint32_t total = a * 255 + b;
    if (total == 0) {
        std::fill_n(top, 4, std::uint8_t(0));
        return;
    }
    for (int c = 0; c < 3; ++c)
        top[c] = std::uint8_t((top[c] * a * 255 + below[c] * b + total / 2) / total);
    top[3] = std::uint8_t((total + 127) / 255);
}

// count pixels of top over as many of below, the same bytes as
// layPixelOver's, four (with AVX2 eight) at a time where all below are
// opaque (built with the vector kernels, optimised/LayerOver.cpp).
void layRowOver(std::uint8_t* top, const std::uint8_t* below, std::size_t count);

} // namespace torvik
