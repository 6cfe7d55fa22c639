#pragma once

// The renderer's frames (rows bottom-up; blue, green, red, alpha) and the
// layout of PNG files and frei0r hosts (rows top-down; red, green, blue,
// alpha) are each other's mirror, so one conversion serves both ways.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvik::testing {

inline std::vector<std::uint8_t> flipAndSwap(const std::vector<std::uint8_t>& frame, int width, int height)
{
    std::vector<std::uint8_t> out(frame.size());
    const std::size_t rowBytes = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = &frame[std::size_t(y) * rowBytes];
        std::uint8_t* to = &out[std::size_t(height - 1 - y) * rowBytes];
        for (std::size_t x = 0; x < rowBytes; x += 4) {
            to[x] = from[x + 2];
            to[x + 1] = from[x + 1];
            to[x + 2] = from[x];
            to[x + 3] = from[x + 3];
        }
    }
    return out;
}

} // namespace torvik::testing
