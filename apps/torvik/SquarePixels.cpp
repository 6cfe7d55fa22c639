/*
 * Builds two bicubic BGRA scalers that change only the width: one widens from the stored width to
 * the display width, the other narrows back. The display width is the stored width times the
 * sample aspect, rounded to an even number. toStored multiplies colour by alpha before narrowing
 * and divides it out afterwards.
 */
#include "SquarePixels.h"

#include "Errors.h"

#include <algorithm>
#include <cmath>

namespace torvik::cli {
namespace {

Scaler makeScaler(int fromWidth, int toWidth, int height)
{
    Scaler scaler(sws_getContext(fromWidth, height, AV_PIX_FMT_BGRA, toWidth, height, AV_PIX_FMT_BGRA,
                                 SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    if (!scaler)
        throw Failure("cannot scale " + std::to_string(fromWidth) + " x " + std::to_string(height) + " to " +
                      std::to_string(toWidth) + " x " + std::to_string(height) + " for --square-pixels");
    return scaler;
}

// Only the width differs, so rows map to rows whichever way up they are
// stored.
Frame scaled(SwsContext& scaler, const Frame& from, int width)
{
    Frame to(width, from.height);
    const std::uint8_t* source[4] = {from.pixels.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {4 * from.width, 0, 0, 0};
    std::uint8_t* destination[4] = {to.pixels.data(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {4 * width, 0, 0, 0};
    // One packed plane, so each stride is 4 bytes per pixel times the width, with no row padding.
    sws_scale(&scaler, source, sourceStrides, 0, from.height, destination, destinationStrides);
    return to;
}

} // namespace

int displayWidth(int width, AVRational sampleAspect)
{
    // An unknown (zero) or invalid sample aspect leaves the width as stored.
    if (sampleAspect.num <= 0 || sampleAspect.den <= 0)
        return width;
    // Halving, rounding and doubling gives an even width: 720 at 64:45 gives 720 × 64 / 45 = 1024,
    // then 512 × 2 = 1024. The clamp keeps the width between 2 and 65536.
    const auto wide = std::llround(double(width) * av_q2d(sampleAspect) / 2) * 2;
    return int(std::clamp<long long>(wide, 2, 1 << 16));
}

// widen_ and narrow_ read displayWidth_, which has its value by then because it is declared before
// them. The free function is named in full because the member displayWidth hides it.
SquarePixels::SquarePixels(int width, int height, AVRational sampleAspect)
    : width_(width), displayWidth_(torvik::cli::displayWidth(width, sampleAspect)),
      widen_(makeScaler(width, displayWidth_, height)), narrow_(makeScaler(displayWidth_, width, height))
{
}

Frame SquarePixels::toDisplay(const Frame& stored) { return scaled(*widen_, stored, displayWidth_); }

Frame SquarePixels::toStored(const Frame& layer)
{
    // Scaled with its colour weighted by its alpha, so that the colour of
    // clear pixels does not bleed into the edges of the flames.
    Frame weighted = layer;
    // Premultiply with rounding: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    for (std::size_t i = 0; i < weighted.pixels.size(); i += 4) {
        const unsigned alpha = weighted.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            weighted.pixels[i + c] = std::uint8_t((weighted.pixels[i + c] * alpha + 127) / 255);
    }
    Frame stored = scaled(*narrow_, weighted, width_);
    // Undo the premultiply: 100 at alpha 128 gives (25500 + 64) / 128 = 199. The bicubic filter
    // can leave colour above alpha, hence the cap at 255. A fully clear pixel becomes black.
    for (std::size_t i = 0; i < stored.pixels.size(); i += 4) {
        const unsigned alpha = stored.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            stored.pixels[i + c] =
                alpha == 0 ? 0 : std::uint8_t(std::min(255u, (stored.pixels[i + c] * 255 + alpha / 2) / alpha));
    }
    return stored;
}

} // namespace torvik::cli
