#include "renderer/FlameCompositing.h"

#include "effect/FilterParameters.h"

#include <algorithm>
#include <cstddef>

namespace torvik {

int brightnessIndex(std::uint8_t heat)
{
    const int v = heat;
    const float s = v > 155 ? float(v - 155) / 100.0f : float(v - 155) / 155.0f;
    const int k = std::min(int(255.0f * (s * s)), 255);
    return 255 - k;
}

void composeFlames(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                   std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
                   const ColorTable& colorTable, const CompositeInputs& inputs)
{
    const std::size_t planeWidth = std::size_t(width) + 4;
    // Row 0 is never written: it shows whatever the earlier stages left.
    for (int y = 1; y < height; ++y) {
        const std::size_t cellRow = (std::size_t(y) + 4) * planeWidth + 2;
        std::uint8_t* pixel = destination.data() + 4 * std::size_t(y) * std::size_t(rowStride);
        for (int x = 0; x < width; ++x, pixel += 4) {
            const std::size_t cell = cellRow + std::size_t(x);
            const std::uint8_t v = heatPlane[cell];
            if (v == 0) {
                // The glow blends into black, not into the colour a
                // transparent pixel happened to hold.
                if (inputs.useGlow && pixel[3] == 0)
                    pixel[0] = pixel[1] = pixel[2] = 0;
                continue;
            }
            const ColorEntry& colour = colorTable[std::size_t(brightnessIndex(v))];
            const int brightest = std::max({colour[0], colour[1], colour[2]});
            // Colours at least as bright as alpha are opaque. Alpha 0 divides
            // only a black colour, which has no weight.
            float a = 1.0f;
            if (brightest <= inputs.alpha)
                a = brightest == 0 ? 0.0f : float(brightest) / float(inputs.alpha);
            const float w = a * a;

            const bool shown = inputs.maskType == maskBoth || inputs.maskType == maskContour ||
                               (inputs.maskType == maskIn && maskPlane[cell] != 0) ||
                               (inputs.maskType == maskOut && maskPlane[cell] == 0);
            if (!shown)
                continue;
            if (pixel[3] != 0) {
                for (std::size_t k = 0; k < 3; ++k)
                    pixel[k] = std::uint8_t(float(pixel[k]) * (1.0f - w) + float(colour[k]) * w);
                pixel[3] = 255;
            } else {
                pixel[0] = colour[0];
                pixel[1] = colour[1];
                pixel[2] = colour[2];
                pixel[3] = std::uint8_t(float(brightest) * w + 0.5f);
            }
        }
    }
}

} // namespace torvik
