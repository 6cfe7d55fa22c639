#include "FrameFormats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace torvik::obs {
namespace {

std::uint8_t byteOf(double unit)
{
    // NaN falls to 0 with everything below the range.
    const double clamped = unit >= 0.0 ? std::min(unit, 1.0) : 0.0;
    return std::uint8_t(clamped * 255.0 + 0.5);
}

// The frame row (in memory) that holds the picture's row y, counted from the
// bottom: frames run top-down unless flipped.
std::uint32_t memoryRow(const obs_source_frame& frame, int y)
{
    return frame.flip ? std::uint32_t(y) : frame.height - 1 - std::uint32_t(y);
}

std::uint8_t* pictureRow(std::span<std::uint8_t> picture, int width, int y)
{
    return picture.data() + std::size_t(y) * std::size_t(width) * 4;
}

const std::uint8_t* pictureRow(std::span<const std::uint8_t> picture, int width, int y)
{
    return picture.data() + std::size_t(y) * std::size_t(width) * 4;
}

// The frame's YUV to RGB conversion, its inverse and its range: red, green
// and blue are rows of the matrix times (y, u, v, 1), every value in 0..1.
struct YuvConversion {
    std::array<double, 12> toRgb{};
    std::array<double, 9> toYuv{};
    std::array<double, 3> low{};
    std::array<double, 3> high{};

    explicit YuvConversion(const obs_source_frame& frame)
    {
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                toRgb[i * 4 + j] = frame.color_matrix[i * 4 + j];
        const auto& m = toRgb;
        const auto a = [&](int i, int j) { return m[std::size_t(i) * 4 + std::size_t(j)]; };
        const double determinant = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                                   a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                                   a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
        const double inverse = determinant != 0.0 ? 1.0 / determinant : 0.0;
        toYuv = {(a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) * inverse, (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * inverse,
                 (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * inverse, (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) * inverse,
                 (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * inverse, (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * inverse,
                 (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) * inverse, (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * inverse,
                 (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * inverse};
        for (std::size_t c = 0; c < 3; ++c) {
            low[c] = frame.color_range_min[c];
            high[c] = frame.color_range_max[c];
            // A frame that leaves its range unset is taken at full range.
            if (!(high[c] > low[c])) {
                low[c] = 0.0;
                high[c] = 1.0;
            }
        }
    }

    // One pixel to blue, green, red, alpha.
    void rgbOf(std::uint8_t y, std::uint8_t u, std::uint8_t v, std::uint8_t* bgra) const
    {
        const double in[3] = {y / 255.0, u / 255.0, v / 255.0};
        for (std::size_t c = 0; c < 3; ++c) {
            const double value =
                toRgb[c * 4] * in[0] + toRgb[c * 4 + 1] * in[1] + toRgb[c * 4 + 2] * in[2] + toRgb[c * 4 + 3];
            bgra[2 - c] = byteOf(value);
        }
        bgra[3] = 255;
    }

    // One blue, green, red pixel as y, u, v in 0..1, before the range.
    std::array<double, 3> yuvOf(const std::uint8_t* bgra) const
    {
        const double shifted[3] = {bgra[2] / 255.0 - toRgb[3], bgra[1] / 255.0 - toRgb[7], bgra[0] / 255.0 - toRgb[11]};
        std::array<double, 3> yuv{};
        for (std::size_t c = 0; c < 3; ++c)
            yuv[c] = toYuv[c * 3] * shifted[0] + toYuv[c * 3 + 1] * shifted[1] + toYuv[c * 3 + 2] * shifted[2];
        return yuv;
    }

    std::uint8_t byteIn(std::size_t channel, double value) const
    {
        return byteOf(std::clamp(value, low[channel], high[channel]));
    }
};

void readPacked(const obs_source_frame& frame, std::span<std::uint8_t> picture, bool redFirst, bool opaque)
{
    const int width = int(frame.width);
    for (int y = 0; y < int(frame.height); ++y) {
        const std::uint8_t* from = frame.data[0] + std::size_t(memoryRow(frame, y)) * frame.linesize[0];
        std::uint8_t* to = pictureRow(picture, width, y);
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = redFirst ? from[2] : from[0];
            to[1] = from[1];
            to[2] = redFirst ? from[0] : from[2];
            to[3] = opaque ? 255 : from[3];
        }
    }
}

void writePacked(std::span<const std::uint8_t> picture, obs_source_frame& frame, bool redFirst, bool keepAlpha)
{
    const int width = int(frame.width);
    for (int y = 0; y < int(frame.height); ++y) {
        const std::uint8_t* from = pictureRow(picture, width, y);
        std::uint8_t* to = frame.data[0] + std::size_t(memoryRow(frame, y)) * frame.linesize[0];
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = redFirst ? from[2] : from[0];
            to[1] = from[1];
            to[2] = redFirst ? from[0] : from[2];
            if (!keepAlpha)
                to[3] = from[3];
        }
    }
}

// Planar and semi-planar YUV: the luma plane, and chroma planes shrunk by
// the format's subsampling (1 or 2 each way). NV12 keeps u and v side by
// side in its second plane.
struct YuvLayout {
    int shift = 0; // 1 for 4:2:0
    bool interleaved = false;
};

YuvLayout layoutOf(video_format format)
{
    switch (format) {
    case VIDEO_FORMAT_NV12:
        return {1, true};
    case VIDEO_FORMAT_I420:
        return {1, false};
    default:
        return {0, false};
    }
}

// The frame's pointers are not const in a const frame: the same lookup
// serves reading and writing.
std::uint8_t* chromaAt(const obs_source_frame& frame, YuvLayout layout, std::uint32_t row, int x, int plane)
{
    const std::uint32_t chromaRow = row >> layout.shift;
    const std::size_t column = std::size_t(x >> layout.shift);
    if (layout.interleaved)
        return frame.data[1] + std::size_t(chromaRow) * frame.linesize[1] + column * 2 + std::size_t(plane);
    return frame.data[1 + plane] + std::size_t(chromaRow) * frame.linesize[1 + plane] + column;
}

void readYuv(const obs_source_frame& frame, std::span<std::uint8_t> picture)
{
    const YuvConversion conversion(frame);
    const YuvLayout layout = layoutOf(frame.format);
    const int width = int(frame.width);
    for (int y = 0; y < int(frame.height); ++y) {
        const std::uint32_t row = memoryRow(frame, y);
        const std::uint8_t* luma = frame.data[0] + std::size_t(row) * frame.linesize[0];
        std::uint8_t* to = pictureRow(picture, width, y);
        for (int x = 0; x < width; ++x, to += 4)
            conversion.rgbOf(luma[x], *chromaAt(frame, layout, row, x, 0), *chromaAt(frame, layout, row, x, 1), to);
    }
}

void writeYuv(std::span<const std::uint8_t> picture, obs_source_frame& frame)
{
    const YuvConversion conversion(frame);
    const YuvLayout layout = layoutOf(frame.format);
    const int width = int(frame.width);
    const int height = int(frame.height);
    const int block = 1 << layout.shift;
    // Block by block: each block's pixels give their own luma and share the
    // mean of their chroma.
    for (int y0 = 0; y0 < height; y0 += block) {
        for (int x0 = 0; x0 < width; x0 += block) {
            double u = 0.0;
            double v = 0.0;
            int count = 0;
            std::uint32_t firstRow = 0;
            for (int y = y0; y < std::min(y0 + block, height); ++y) {
                const std::uint32_t row = memoryRow(frame, y);
                firstRow = count == 0 ? row : std::min(firstRow, row);
                const std::uint8_t* from = pictureRow(picture, width, y);
                std::uint8_t* luma = frame.data[0] + std::size_t(row) * frame.linesize[0];
                for (int x = x0; x < std::min(x0 + block, width); ++x) {
                    const auto yuv = conversion.yuvOf(from + std::size_t(x) * 4);
                    luma[x] = conversion.byteIn(0, yuv[0]);
                    u += yuv[1];
                    v += yuv[2];
                    ++count;
                }
            }
            std::uint8_t* uOut = chromaAt(frame, layout, firstRow, x0, 0);
            std::uint8_t* vOut = chromaAt(frame, layout, firstRow, x0, 1);
            *uOut = conversion.byteIn(1, u / count);
            *vOut = conversion.byteIn(2, v / count);
        }
    }
}

} // namespace

bool isConvertibleFormat(video_format format)
{
    switch (format) {
    case VIDEO_FORMAT_BGRA:
    case VIDEO_FORMAT_BGRX:
    case VIDEO_FORMAT_RGBA:
    case VIDEO_FORMAT_NV12:
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_I444:
        return true;
    default:
        return false;
    }
}

bool hasAlpha(video_format format) { return format == VIDEO_FORMAT_BGRA || format == VIDEO_FORMAT_RGBA; }

void readFrame(const obs_source_frame& frame, std::span<std::uint8_t> picture)
{
    switch (frame.format) {
    case VIDEO_FORMAT_BGRA:
        readPacked(frame, picture, false, false);
        break;
    case VIDEO_FORMAT_BGRX:
        readPacked(frame, picture, false, true);
        break;
    case VIDEO_FORMAT_RGBA:
        readPacked(frame, picture, true, false);
        break;
    case VIDEO_FORMAT_NV12:
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_I444:
        readYuv(frame, picture);
        break;
    default:
        break;
    }
}

void writeFrame(std::span<const std::uint8_t> picture, obs_source_frame& frame)
{
    switch (frame.format) {
    case VIDEO_FORMAT_BGRA:
        writePacked(picture, frame, false, false);
        break;
    case VIDEO_FORMAT_BGRX:
        writePacked(picture, frame, false, true);
        break;
    case VIDEO_FORMAT_RGBA:
        writePacked(picture, frame, true, false);
        break;
    case VIDEO_FORMAT_NV12:
    case VIDEO_FORMAT_I420:
    case VIDEO_FORMAT_I444:
        writeYuv(picture, frame);
        break;
    default:
        break;
    }
}

void readRgbaRows(const std::uint8_t* rows, std::uint32_t rowBytes, int width, int height,
                  std::span<std::uint8_t> picture)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = rows + std::size_t(height - 1 - y) * rowBytes;
        std::uint8_t* to = pictureRow(picture, width, y);
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
}

void writeRgbaRows(std::span<const std::uint8_t> picture, int width, int height, std::uint8_t* rows,
                   std::uint32_t rowBytes)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = pictureRow(picture, width, y);
        std::uint8_t* to = rows + std::size_t(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
}

} // namespace torvik::obs
