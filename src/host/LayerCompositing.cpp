#include "host/LayerCompositing.h"

#include "renderer/LayerOver.h"

#include <algorithm>
#include <cstddef>

namespace torvik {

void layOver(std::span<std::uint8_t> layer, std::span<const std::uint8_t> background)
{
    const std::size_t pixels = std::min(layer.size(), background.size()) / 4;
    layRowOver(layer.data(), background.data(), pixels);
}

void layOver(std::span<std::uint8_t> layer, const std::array<std::uint8_t, 4>& colour)
{
    // A row of the colour, laid over a stretch at a time.
    constexpr std::size_t stretch = 64;
    std::array<std::uint8_t, 4 * stretch> colours;
    for (std::size_t i = 0; i < colours.size(); i += 4)
        std::copy(colour.begin(), colour.end(), colours.begin() + std::ptrdiff_t(i));
    const std::size_t pixels = layer.size() / 4;
    for (std::size_t i = 0; i < pixels; i += stretch)
        layRowOver(layer.data() + 4 * i, colours.data(), std::min(stretch, pixels - i));
}

} // namespace torvik
