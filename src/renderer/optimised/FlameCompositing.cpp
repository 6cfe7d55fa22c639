#include "renderer/optimised/FlameCompositing.h"
#include "renderer/PlaneGeometry.h"

#include "effect/FilterParameters.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace torvik::optimised {

namespace {

bool isShown(std::uint8_t maskType, std::uint8_t maskCell)
{
    return maskType == maskBoth || maskType == maskContour || (maskType == maskIn && maskCell != 0) ||
           (maskType == maskOut && maskCell == 0);
}

// Over a transparent black pixel a flame of heat v becomes pixels[v].
std::array<std::array<std::uint8_t, 4>, 256> flamePixels(const std::array<FlameLook, 256>& looks)
{
    std::array<std::array<std::uint8_t, 4>, 256> pixels{};
    for (std::size_t v = 1; v < pixels.size(); ++v) {
        const FlameLook& look = looks[v];
        pixels[v] = {look.colour[0], look.colour[1], look.colour[2],
                     std::uint8_t(float(look.brightest) * look.w + 0.5f)};
    }
    return pixels;
}

void composeClearedRow(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask, int width,
                       std::uint8_t maskType, const std::array<std::array<std::uint8_t, 4>, 256>& pixels)
{
    for (int x = 0; x < width; ++x, pixel += 4) {
        const std::uint8_t v = heat[x];
        if (v != 0 && isShown(maskType, mask[x]))
            std::memcpy(pixel, pixels[v].data(), 4);
        else
            std::memset(pixel, 0, 4);
    }
}

void composeRow(std::uint8_t* pixel, const std::uint8_t* heat, const std::uint8_t* mask, int width,
                const CompositeInputs& inputs, const std::array<FlameLook, 256>& looks)
{
    for (int x = 0; x < width; ++x, pixel += 4) {
        const std::uint8_t v = heat[x];
        if (v == 0) {
            if (inputs.useGlow && pixel[3] == 0)
                pixel[0] = pixel[1] = pixel[2] = 0;
            continue;
        }
        if (!isShown(inputs.maskType, mask[x]))
            continue;
        paintFlame(pixel, looks[v]);
    }
}

} // namespace

void composeFlames(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                   std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
                   const ColorTable& colorTable, const CompositeInputs& inputs, bool destinationCleared, Lanes& lanes)
{
    std::array<FlameLook, 256> looks;
    for (std::size_t v = 1; v < looks.size(); ++v)
        looks[v] = flameLook(std::uint8_t(v), colorTable, inputs.alpha);
    const auto pixels = flamePixels(looks);

    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    const std::size_t rowBytes = 4 * std::size_t(rowStride);
    const std::size_t pictureBytes = 4 * std::size_t(width);
    lanes.run([&](int lane, int laneCount) {
        const int first = int(std::int64_t(height) * lane / laneCount);
        const int end = int(std::int64_t(height) * (lane + 1) / laneCount);
        for (int y = first; y < end; ++y) {
            std::uint8_t* row = destination.data() + std::size_t(y) * rowBytes;
            const std::size_t cellRow = geometry.shownCellOf(0, y);
            if (destinationCleared) {
                // Row 0 and the pixels past the picture stay cleared.
                if (y == 0) {
                    std::memset(row, 0, rowBytes);
                    continue;
                }
                composeClearedRow(row, heatPlane.data() + cellRow, maskPlane.data() + cellRow, width, inputs.maskType,
                                  pixels);
                std::memset(row + pictureBytes, 0, rowBytes - pictureBytes);
            } else if (y != 0) {
                composeRow(row, heatPlane.data() + cellRow, maskPlane.data() + cellRow, width, inputs, looks);
            }
        }
    });
}

} // namespace torvik::optimised
