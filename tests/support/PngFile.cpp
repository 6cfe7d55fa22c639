/*
 * Moves frames between the renderer's layout and PNG files through libpng's simplified API.
 * writePng reorders rows and channels into a temporary buffer before writing, and readPng asks
 * libpng for RGBA and converts it back with flipAndSwap. Both report failure as text that starts
 * with the path.
 */
#include "support/PngFile.h"

#include "support/FrameRows.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace torvik::testing {

std::string writePng(const std::string& path, int width, int height, std::span<const std::uint8_t> frame)
{
    // Multiplying in size_t keeps large sizes from overflowing int; a longer frame is accepted,
    // and only its first width × height × 4 bytes are read.
    if (frame.size() < std::size_t(width) * std::size_t(height) * 4)
        return "the frame is smaller than " + std::to_string(width) + " x " + std::to_string(height);
    // PNG rows run top-down and hold red, green, blue, alpha.
    std::vector<std::uint8_t> rgba(frame.size());
    for (int y = 0; y < height; ++y) {
        // Output row y takes input row height - 1 - y: with height 4, row 0 reads row 3.
        const std::uint8_t* in = &frame[4 * std::size_t(height - 1 - y) * std::size_t(width)];
        std::uint8_t* out = &rgba[4 * std::size_t(y) * std::size_t(width)];
        for (int x = 0; x < width; ++x, in += 4, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng the rows are packed, width × 4 bytes apart.
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr))
        return path + ": " + image.message;
    return {};
}

PngPicture readPng(const std::string& path)
{
    PngPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        picture.error = path + ": " + image.message;
        return picture;
    }
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format, so it must follow the line above.
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        picture.error = path + ": " + image.message;
        png_image_free(&image);
        return picture;
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels = flipAndSwap(rgba, picture.width, picture.height);
    return picture;
}

} // namespace torvik::testing
