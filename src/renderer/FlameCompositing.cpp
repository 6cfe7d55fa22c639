#include "renderer/FlameCompositing.h"
#include "renderer/FrameLayout.h"
#include "renderer/LayerOver.h"
#include "renderer/PlaneGeometry.h"

#include "effect/FilterParameters.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace torvik {

int brightnessIndex(std::uint8_t heat)
{
    const int v = heat;
    const float s = v > 155 ? float(v - 155) / 100.0f : float(v - 155) / 155.0f;
    const int k = std::min(int(255.0f * (s * s)), 255);
    return 255 - k;
}

FlameLook flameLook(std::uint8_t heat, const ColorTable& colorTable, std::uint8_t alpha)
{
    FlameLook look;
    look.colour = colorTable[std::size_t(brightnessIndex(heat))];
    look.brightest = std::max({look.colour[0], look.colour[1], look.colour[2]});
    // Colours at least as bright as alpha are opaque. Alpha 0 divides only a
    // black colour, which has no weight.
    float a = 1.0f;
    if (look.brightest <= alpha)
        a = look.brightest == 0 ? 0.0f : float(look.brightest) / float(alpha);
    look.w = a * a;
    return look;
}

void composeFlames(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                   std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
                   const ColorTable& colorTable, const CompositeInputs& inputs)
{
    // Every pixel of one heat looks the same, so each heat is worked out once.
    std::array<FlameLook, 256> looks;
    for (std::size_t v = 1; v < looks.size(); ++v)
        looks[v] = flameLook(std::uint8_t(v), colorTable, inputs.alpha);

    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    // Row 0 is never written: it shows whatever the earlier stages left.
    for (int y = 1; y < height; ++y) {
        const std::size_t cellRow = geometry.shownCellOf(0, y);
        std::uint8_t* pixel = destination.data() + rowOffset(y, height, rowStride);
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
            const bool shown = inputs.maskType == maskBoth || inputs.maskType == maskContour ||
                               (inputs.maskType == maskIn && maskPlane[cell] != 0) ||
                               (inputs.maskType == maskOut && maskPlane[cell] == 0);
            if (!shown)
                continue;
            paintFlame(pixel, looks[v]);
        }
    }
    const std::size_t pixels = std::min(destination.size(), inputs.under.size()) / 4;
    for (std::size_t i = 0; i < pixels; ++i)
        layPixelOver(destination.data() + 4 * i, inputs.under.data() + 4 * i);
}

} // namespace torvik
