#pragma once

// Frames saved as PNG files, for looking at what the renderer drew.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torvik::testing {

// Write a frame of blue, green, red, alpha pixels, row 0 at the bottom and
// rows width pixels apart. Returns an empty string, or what went wrong.
std::string writePng(const std::string& path, int width, int height, std::span<const std::uint8_t> frame);

// A PNG file read back in the same layout: blue, green, red, alpha, row 0 at
// the bottom. error is empty when it was read.
struct PngPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::string error;
};
PngPicture readPng(const std::string& path);

} // namespace torvik::testing
