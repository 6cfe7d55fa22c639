#include "FrameFormats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

namespace torvik::obs {
namespace {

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

// A row of 4-byte pixels with red and blue changing places, and alpha made
// opaque where asked: whole pixels at a time, which the compiler turns into
// vector shuffles.
void swapRedBlue(const std::uint8_t* from, std::uint8_t* to, int width, bool opaque)
{
    const std::uint32_t alpha = opaque ? 0xFF000000u : 0u;
    for (int x = 0; x < width; ++x, from += 4, to += 4) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, from, 4);
        pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16) | alpha;
        std::memcpy(to, &pixel, 4);
    }
}

// The frame's YUV to RGB conversion, its inverse and its range, as tables
// of each byte's share in 1/65536 of a level: red, green and blue are rows
// of the frame's matrix times (y, u, v, 1), every value in 0..1, and y, u, v
// the inverse's rows times the colour less the matrix's offsets. Tables turn
// the dozen multiplications a pixel into additions, a frame's worth of them
// made once.
class YuvConversion {
  public:
    explicit YuvConversion(const obs_source_frame& frame)
    {
        std::array<double, 9> m{};
        std::array<double, 3> offset{};
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j)
                m[i * 3 + j] = frame.color_matrix[i * 4 + j];
            offset[i] = frame.color_matrix[i * 4 + 3];
        }
        const auto a = [&](int i, int j) { return m[std::size_t(i) * 3 + std::size_t(j)]; };
        const double determinant = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                                   a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                                   a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
        const double inverse = determinant != 0.0 ? 1.0 / determinant : 0.0;
        const std::array<double, 9> n = {
            (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) * inverse, (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) * inverse,
            (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) * inverse, (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) * inverse,
            (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) * inverse, (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) * inverse,
            (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) * inverse, (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) * inverse,
            (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) * inverse};
        for (std::size_t c = 0; c < 3; ++c) {
            for (int b = 0; b < 256; ++b)
                for (std::size_t k = 0; k < 3; ++k) {
                    toRgb[c][k][std::size_t(b)] = fixed(m[c * 3 + k] * b);
                    toYuv[c][k][std::size_t(b)] = fixed(n[c * 3 + k] * b);
                }
            rgbOffset[c] = fixed(offset[c] * 255.0);
            yuvOffset[c] = fixed(-255.0 * (n[c * 3] * offset[0] + n[c * 3 + 1] * offset[1] + n[c * 3 + 2] * offset[2]));
            double low = frame.color_range_min[c];
            double high = frame.color_range_max[c];
            // A frame that leaves its range unset is taken at full range.
            if (!(high > low)) {
                low = 0.0;
                high = 1.0;
            }
            lowest[c] = fixed(std::clamp(low, 0.0, 1.0) * 255.0);
            highest[c] = fixed(std::clamp(high, 0.0, 1.0) * 255.0);
        }
    }

    // What a pair of chroma bytes adds to red, green and blue, offsets
    // included: shared by every pixel of a 4:2:0 block, made once for it.
    std::array<std::int32_t, 3> chromaTerms(std::uint8_t u, std::uint8_t v) const
    {
        return {rgbOffset[0] + toRgb[0][1][u] + toRgb[0][2][v], rgbOffset[1] + toRgb[1][1][u] + toRgb[1][2][v],
                rgbOffset[2] + toRgb[2][1][u] + toRgb[2][2][v]};
    }

    // One pixel to blue, green, red, alpha, from its luma and its chroma's
    // terms.
    void rgbOf(std::uint8_t y, const std::array<std::int32_t, 3>& chroma, std::uint8_t* bgra) const
    {
        bgra[2] = level(chroma[0] + toRgb[0][0][y], 0, 255 * one);
        bgra[1] = level(chroma[1] + toRgb[1][0][y], 0, 255 * one);
        bgra[0] = level(chroma[2] + toRgb[2][0][y], 0, 255 * one);
        bgra[3] = 255;
    }

    // A channel (0 y, 1 u, 2 v) of a blue, green, red pixel, in 1/65536 of a
    // level, before the range.
    std::int32_t yuvOf(std::size_t channel, const std::uint8_t* bgra) const
    {
        return yuvOffset[channel] + toYuv[channel][0][bgra[2]] + toYuv[channel][1][bgra[1]] +
               toYuv[channel][2][bgra[0]];
    }

    std::uint8_t byteIn(std::size_t channel, std::int32_t value) const
    {
        return level(value, lowest[channel], highest[channel]);
    }

  private:
    static constexpr std::int32_t one = 65536;

    // Matrices of video have entries of a few units: a byte's share stays far
    // inside an int32.
    static std::int32_t fixed(double value)
    {
        return std::isfinite(value) ? std::int32_t(std::clamp(std::floor(value * one + 0.5), -1e8, 1e8)) : 0;
    }

    // A sum as the nearest level within low..high.
    static std::uint8_t level(std::int32_t value, std::int32_t low, std::int32_t high)
    {
        return std::uint8_t((std::clamp(value, low, high) + one / 2) / one);
    }

    std::array<std::array<std::array<std::int32_t, 256>, 3>, 3> toRgb{};
    std::array<std::array<std::array<std::int32_t, 256>, 3>, 3> toYuv{};
    std::array<std::int32_t, 3> rgbOffset{};
    std::array<std::int32_t, 3> yuvOffset{};
    std::array<std::int32_t, 3> lowest{};
    std::array<std::int32_t, 3> highest{};
};

// Rows run the other way round, and red and blue may change places; a
// frame in the renderer's own channel order is copied row by row.
void readPacked(const obs_source_frame& frame, std::span<std::uint8_t> picture, bool redFirst, bool opaque)
{
    const int width = int(frame.width);
    for (int y = 0; y < int(frame.height); ++y) {
        const std::uint8_t* from = frame.data[0] + std::size_t(memoryRow(frame, y)) * frame.linesize[0];
        std::uint8_t* to = pictureRow(picture, width, y);
        if (redFirst) {
            swapRedBlue(from, to, width, opaque);
            continue;
        }
        std::memcpy(to, from, std::size_t(width) * 4);
        if (opaque)
            for (int x = 0; x < width; ++x)
                to[std::size_t(x) * 4 + 3] = 255;
    }
}

void writePacked(std::span<const std::uint8_t> picture, obs_source_frame& frame, bool redFirst, bool keepAlpha)
{
    const int width = int(frame.width);
    for (int y = 0; y < int(frame.height); ++y) {
        const std::uint8_t* from = pictureRow(picture, width, y);
        std::uint8_t* to = frame.data[0] + std::size_t(memoryRow(frame, y)) * frame.linesize[0];
        if (redFirst && !keepAlpha) {
            swapRedBlue(from, to, width, false);
            continue;
        }
        if (!keepAlpha) {
            std::memcpy(to, from, std::size_t(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = redFirst ? from[2] : from[0];
            to[1] = from[1];
            to[2] = redFirst ? from[0] : from[2];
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
    const int chromaWidth = (width + (1 << layout.shift) - 1) >> layout.shift;
    const std::size_t step = layout.interleaved ? 2 : 1;
    // A chroma row's terms serve the luma rows that share it.
    std::vector<std::array<std::int32_t, 3>> terms(static_cast<std::size_t>(chromaWidth));
    std::uint32_t termsRow = std::numeric_limits<std::uint32_t>::max();
    for (int y = 0; y < int(frame.height); ++y) {
        const std::uint32_t row = memoryRow(frame, y);
        if (row >> layout.shift != termsRow) {
            termsRow = row >> layout.shift;
            const std::uint8_t* u = chromaAt(frame, layout, row, 0, 0);
            const std::uint8_t* v = chromaAt(frame, layout, row, 0, 1);
            for (std::size_t x = 0; x < terms.size(); ++x)
                terms[x] = conversion.chromaTerms(u[x * step], v[x * step]);
        }
        const std::uint8_t* luma = frame.data[0] + std::size_t(row) * frame.linesize[0];
        std::uint8_t* to = pictureRow(picture, width, y);
        for (int x = 0; x < width; ++x, to += 4)
            conversion.rgbOf(luma[x], terms[std::size_t(x >> layout.shift)], to);
    }
}

// The mean of a block's chroma, rounded to nearest with halves away from
// zero; blocks are whole but at odd edges.
template <int count>
std::int32_t meanOf(std::int64_t sum)
{
    return std::int32_t(sum >= 0 ? (sum + count / 2) / count : (sum - count / 2) / count);
}

std::int32_t meanOf(std::int64_t sum, int count)
{
    switch (count) {
    case 1:
        return meanOf<1>(sum);
    case 2:
        return meanOf<2>(sum);
    default:
        return meanOf<4>(sum);
    }
}

void writeYuv(std::span<const std::uint8_t> picture, obs_source_frame& frame)
{
    const YuvConversion conversion(frame);
    const YuvLayout layout = layoutOf(frame.format);
    const int width = int(frame.width);
    const std::uint32_t height = frame.height;
    const int block = 1 << layout.shift;
    const std::size_t step = layout.interleaved ? 2 : 1;
    // Block by block, along the frame's rows (which share chroma whichever
    // way the picture runs): each block's pixels give their own luma and
    // share the mean of their chroma.
    for (std::uint32_t top = 0; top < height; top += std::uint32_t(block)) {
        const int rows = int(std::min<std::uint32_t>(std::uint32_t(block), height - top));
        std::array<const std::uint8_t*, 2> from{};
        std::array<std::uint8_t*, 2> luma{};
        for (int r = 0; r < rows; ++r) {
            const std::uint32_t row = top + std::uint32_t(r);
            // memoryRow maps rows both ways.
            from[std::size_t(r)] = pictureRow(picture, width, int(memoryRow(frame, int(row))));
            luma[std::size_t(r)] = frame.data[0] + std::size_t(row) * frame.linesize[0];
        }
        std::uint8_t* u = chromaAt(frame, layout, top, 0, 0);
        std::uint8_t* v = chromaAt(frame, layout, top, 0, 1);
        for (int x0 = 0; x0 < width; x0 += block, u += step, v += step) {
            const int columns = std::min(block, width - x0);
            std::int64_t uSum = 0;
            std::int64_t vSum = 0;
            for (int r = 0; r < rows; ++r)
                for (int x = x0; x < x0 + columns; ++x) {
                    const std::uint8_t* pixel = from[std::size_t(r)] + std::size_t(x) * 4;
                    luma[std::size_t(r)][x] = conversion.byteIn(0, conversion.yuvOf(0, pixel));
                    uSum += conversion.yuvOf(1, pixel);
                    vSum += conversion.yuvOf(2, pixel);
                }
            *u = conversion.byteIn(1, meanOf(uSum, rows * columns));
            *v = conversion.byteIn(2, meanOf(vSum, rows * columns));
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

std::array<PlaneSize, 3> planeSizes(video_format format, std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t halfWidth = (width + 1) / 2;
    const std::uint32_t halfHeight = (height + 1) / 2;
    switch (format) {
    case VIDEO_FORMAT_BGRA:
    case VIDEO_FORMAT_BGRX:
    case VIDEO_FORMAT_RGBA:
        return {{{height, width * 4}}};
    case VIDEO_FORMAT_NV12:
        return {{{height, width}, {halfHeight, halfWidth * 2}}};
    case VIDEO_FORMAT_I420:
        return {{{height, width}, {halfHeight, halfWidth}, {halfHeight, halfWidth}}};
    case VIDEO_FORMAT_I444:
        return {{{height, width}, {height, width}, {height, width}}};
    default:
        return {};
    }
}

void copyPlanes(const obs_source_frame& from, obs_source_frame& to)
{
    const auto planes = planeSizes(from.format, from.width, from.height);
    for (std::size_t p = 0; p < planes.size(); ++p)
        for (std::uint32_t row = 0; row < planes[p].rows; ++row)
            std::memcpy(to.data[p] + std::size_t(row) * to.linesize[p],
                        from.data[p] + std::size_t(row) * from.linesize[p], planes[p].bytes);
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
    for (int y = 0; y < height; ++y)
        swapRedBlue(rows + std::size_t(height - 1 - y) * rowBytes, pictureRow(picture, width, y), width, false);
}

void writeRgbaRows(std::span<const std::uint8_t> picture, int width, int height, std::uint8_t* rows,
                   std::uint32_t rowBytes)
{
    for (int y = 0; y < height; ++y)
        swapRedBlue(pictureRow(picture, width, y), rows + std::size_t(height - 1 - y) * rowBytes, width, false);
}

} // namespace torvik::obs
