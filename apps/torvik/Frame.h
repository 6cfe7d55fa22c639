#pragma once

// A picture as the filter module sees it: 4 bytes a pixel (blue, green,
// red, alpha), row 0 at the bottom of the picture, rows exactly the width
// apart. A picture deeper than 8 bits can carry itself once more at 16
// bits a channel, in the same order, for an output that keeps its depth.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace torvik::cli {

struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    // When a frame of a file is shown, and for how long (0: the file does
    // not say), in its stream's time base; pictures made here have no time.
    std::optional<std::int64_t> time;
    std::int64_t duration = 0;
    // Empty, or 4 values a pixel laid out as `pixels`.
    std::vector<std::uint16_t> deep;

    Frame() = default;
    Frame(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 4) {}

    std::uint8_t* row(int y) { return pixels.data() + std::size_t(y) * std::size_t(width) * 4; }
    const std::uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(width) * 4; }
    // The top row of the picture, the first one a top-down format stores.
    const std::uint8_t* topRow() const { return row(height - 1); }
    std::uint8_t* topRow() { return row(height - 1); }
    // The step from one row of the picture to the one below it.
    int downStride() const { return -4 * width; }

    std::uint16_t* deepTopRow() { return deep.data() + std::size_t(height - 1) * std::size_t(width) * 4; }
    const std::uint16_t* deepTopRow() const { return deep.data() + std::size_t(height - 1) * std::size_t(width) * 4; }
    // In bytes, as the FFmpeg libraries count strides.
    int deepDownStride() const { return -8 * width; }
};

} // namespace torvik::cli
