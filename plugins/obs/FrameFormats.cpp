#include "FrameFormats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Four 32-bit lanes, as one vector register holds them.
struct alignas(16) Lanes {
    std::array<std::int32_t, 4> value;
};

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
        // Red, green and blue lie in lanes 2, 1 and 0, as in the picture's
        // pixels; y, u and v in lanes 0, 1 and 2.
        for (std::size_t c = 0; c < 3; ++c) {
            for (int b = 0; b < 256; ++b)
                for (std::size_t k = 0; k < 3; ++k) {
                    rgbFrom[k][std::size_t(b)].value[2 - c] = fixed(m[c * 3 + k] * b);
                    yuvFrom[k][std::size_t(b)].value[c] = fixed(n[c * 3 + k] * b);
                }
            rgbOffset.value[2 - c] = fixed(offset[c] * 255.0);
            yuvOffset.value[c] =
                fixed(-255.0 * (n[c * 3] * offset[0] + n[c * 3 + 1] * offset[1] + n[c * 3 + 2] * offset[2]));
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

    // What a pair of chroma bytes adds to blue, green and red, offsets
    // included, with an alpha of 255: shared by every pixel of a 4:2:0 block,
    // made once for it.
    Lanes chromaTerms(std::uint8_t u, std::uint8_t v) const
    {
        Lanes terms{};
        for (std::size_t k = 0; k < 3; ++k)
            terms.value[k] = rgbOffset.value[k] + rgbFrom[1][u].value[k] + rgbFrom[2][v].value[k];
        terms.value[3] = 255 * one;
        return terms;
    }

    // What a luma byte adds to blue, green and red.
    const Lanes& lumaTerms(std::uint8_t y) const { return rgbFrom[0][y]; }

    // A blue, green, red pixel's y, u and v, in 1/65536 of a level, before
    // the range.
    Lanes yuvOf(const std::uint8_t* bgra) const
    {
        Lanes sum = yuvOffset;
        for (std::size_t c = 0; c < 3; ++c)
            sum.value[c] += yuvFrom[0][bgra[2]].value[c] + yuvFrom[1][bgra[1]].value[c] + yuvFrom[2][bgra[0]].value[c];
        return sum;
    }

#if defined(__SSE2__)
    __m128i yuvVector(const std::uint8_t* bgra) const
    {
        const auto load = [](const Lanes& lanes) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes.value.data()));
        };
        return _mm_add_epi32(_mm_add_epi32(load(yuvOffset), load(yuvFrom[0][bgra[2]])),
                             _mm_add_epi32(load(yuvFrom[1][bgra[1]]), load(yuvFrom[2][bgra[0]])));
    }

    // Four pixels' y (lane 0 of each) as their bytes. Rounding first and
    // clamping to the rounded range gives the levels byteIn gives: rounding
    // never changes the order of two values.
    void lumaBytes(const __m128i* yuv, std::uint8_t* to) const
    {
        const __m128i y = _mm_unpacklo_epi64(_mm_unpacklo_epi32(yuv[0], yuv[1]), _mm_unpacklo_epi32(yuv[2], yuv[3]));
        const __m128i rounded = _mm_srai_epi32(_mm_add_epi32(y, _mm_set1_epi32(one / 2)), 16);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), _mm_setzero_si128());
        const __m128i clamped = _mm_min_epu8(_mm_max_epu8(bytes, _mm_set1_epi8(char(level(lowest[0])))),
                                             _mm_set1_epi8(char(level(highest[0]))));
        const std::int32_t four = _mm_cvtsi128_si32(clamped);
        std::memcpy(to, &four, 4);
    }
#endif

    std::uint8_t byteIn(std::size_t channel, std::int32_t value) const
    {
        return level(value, lowest[channel], highest[channel]);
    }

    // A sum as the nearest level within low..high.
    static std::uint8_t level(std::int32_t value, std::int32_t low = 0, std::int32_t high = 255 * one)
    {
        return std::uint8_t((std::clamp(value, low, high) + one / 2) / one);
    }

    static constexpr std::int32_t one = 65536;

  private:
    // Matrices of video have entries of a few units: a byte's share stays far
    // inside an int32, and so do four pixels' sums of the offset and three
    // shares (each within 1e8).
    static std::int32_t fixed(double value)
    {
        return std::isfinite(value) ? std::int32_t(std::clamp(std::floor(value * one + 0.5), -1e8, 1e8)) : 0;
    }

    // By the byte of the first channel (y or red), the second and the third.
    std::array<std::array<Lanes, 256>, 3> rgbFrom{};
    std::array<std::array<Lanes, 256>, 3> yuvFrom{};
    Lanes rgbOffset{};
    Lanes yuvOffset{};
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

// A row of pixels from their luma and their chroma's terms (a term for
// every 2 pixels or every pixel): the sums' nearest levels, within 0..255.
void yuvRowToPicture(const YuvConversion& conversion, const std::uint8_t* luma, const Lanes* terms, int shift,
                     int width, std::uint8_t* to)
{
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time. Packing saturates as the levels clamp: a sum
    // that rounds below 0 packs to 0, one that rounds above 255 to 255.
    const __m128i half = _mm_set1_epi32(YuvConversion::one / 2);
    const auto pixel = [&](int at) {
        const __m128i sum = _mm_add_epi32(
            _mm_load_si128(reinterpret_cast<const __m128i*>(terms[at >> shift].value.data())),
            _mm_load_si128(reinterpret_cast<const __m128i*>(conversion.lumaTerms(luma[at]).value.data())));
        return _mm_srai_epi32(_mm_add_epi32(sum, half), 16);
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i low = _mm_packs_epi32(pixel(x), pixel(x + 1));
        const __m128i high = _mm_packs_epi32(pixel(x + 2), pixel(x + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + std::size_t(x) * 4), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x) {
        const Lanes& chroma = terms[x >> shift];
        const Lanes& lumaTerm = conversion.lumaTerms(luma[x]);
        for (std::size_t k = 0; k < 4; ++k)
            to[std::size_t(x) * 4 + k] = YuvConversion::level(chroma.value[k] + lumaTerm.value[k]);
    }
}

void readYuv(const obs_source_frame& frame, std::span<std::uint8_t> picture)
{
    const auto conversion = std::make_unique<YuvConversion>(frame);
    const YuvLayout layout = layoutOf(frame.format);
    const int width = int(frame.width);
    const int chromaWidth = (width + (1 << layout.shift) - 1) >> layout.shift;
    const std::size_t step = layout.interleaved ? 2 : 1;
    // A chroma row's terms serve the luma rows that share it.
    std::vector<Lanes> terms(static_cast<std::size_t>(chromaWidth));
    std::uint32_t termsRow = std::numeric_limits<std::uint32_t>::max();
    for (int y = 0; y < int(frame.height); ++y) {
        const std::uint32_t row = memoryRow(frame, y);
        if (row >> layout.shift != termsRow) {
            termsRow = row >> layout.shift;
            const std::uint8_t* u = chromaAt(frame, layout, row, 0, 0);
            const std::uint8_t* v = chromaAt(frame, layout, row, 0, 1);
            for (std::size_t x = 0; x < terms.size(); ++x)
                terms[x] = conversion->chromaTerms(u[x * step], v[x * step]);
        }
        yuvRowToPicture(*conversion, frame.data[0] + std::size_t(row) * frame.linesize[0], terms.data(), layout.shift,
                        width, pictureRow(picture, width, y));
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
    const auto conversion = std::make_unique<YuvConversion>(frame);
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
        int x0 = 0;
#if defined(__SSE2__)
        // Two whole 2 x 2 blocks at a time, each row's four lumas together.
        if (block == 2 && rows == 2)
            for (; x0 + 4 <= width; x0 += 4, u += 2 * step, v += 2 * step) {
                __m128i sums[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
                for (std::size_t r = 0; r < 2; ++r) {
                    const std::uint8_t* pixel = from[r] + std::size_t(x0) * 4;
                    const __m128i yuv[4] = {conversion->yuvVector(pixel), conversion->yuvVector(pixel + 4),
                                            conversion->yuvVector(pixel + 8), conversion->yuvVector(pixel + 12)};
                    conversion->lumaBytes(yuv, luma[r] + x0);
                    sums[0] = _mm_add_epi32(sums[0], _mm_add_epi32(yuv[0], yuv[1]));
                    sums[1] = _mm_add_epi32(sums[1], _mm_add_epi32(yuv[2], yuv[3]));
                }
                for (std::size_t b = 0; b < 2; ++b) {
                    Lanes sum{};
                    _mm_store_si128(reinterpret_cast<__m128i*>(sum.value.data()), sums[b]);
                    u[b * step] = conversion->byteIn(1, meanOf<4>(sum.value[1]));
                    v[b * step] = conversion->byteIn(2, meanOf<4>(sum.value[2]));
                }
            }
#endif
        for (; x0 < width; x0 += block, u += step, v += step) {
            const int columns = std::min(block, width - x0);
            Lanes sum{};
#if defined(__SSE2__)
            __m128i sums = _mm_setzero_si128();
            for (int r = 0; r < rows; ++r)
                for (int x = x0; x < x0 + columns; ++x) {
                    const __m128i yuv = conversion->yuvVector(from[std::size_t(r)] + std::size_t(x) * 4);
                    luma[std::size_t(r)][x] = conversion->byteIn(0, _mm_cvtsi128_si32(yuv));
                    sums = _mm_add_epi32(sums, yuv);
                }
            _mm_store_si128(reinterpret_cast<__m128i*>(sum.value.data()), sums);
#else
            for (int r = 0; r < rows; ++r)
                for (int x = x0; x < x0 + columns; ++x) {
                    const Lanes yuv = conversion->yuvOf(from[std::size_t(r)] + std::size_t(x) * 4);
                    luma[std::size_t(r)][x] = conversion->byteIn(0, yuv.value[0]);
                    for (std::size_t k = 1; k < 3; ++k)
                        sum.value[k] += yuv.value[k];
                }
#endif
            *u = conversion->byteIn(1, meanOf(sum.value[1], rows * columns));
            *v = conversion->byteIn(2, meanOf(sum.value[2], rows * columns));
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
