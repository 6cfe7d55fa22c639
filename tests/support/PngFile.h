#pragma once

// Frames saved as PNG files, for looking at what the renderer drew.

#include <cstdint>
#include <span>
#include <string>

namespace torvik::testing {

// Write a frame of blue, green, red, alpha pixels, row 0 at the bottom and
// rows width pixels apart. Returns an empty string, or what went wrong.
std::string writePng(const std::string& path, int width, int height, std::span<const std::uint8_t> frame);

} // namespace torvik::testing
