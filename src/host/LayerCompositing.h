#pragma once

// How a host lays the flame layer over what lies under it: `torvik render`
// over the source, a colour or another clip, the frei0r plug-in over the
// frame its host handed it. Pixels are 4 bytes, three colour channels in any
// order (the same in both planes) and a straight alpha last.

#include <array>
#include <cstdint>
#include <span>

namespace torvik {

// Each pixel of layer over the pixel at the same place of background, as
// far as both reach, rounded to nearest.
void layOver(std::span<std::uint8_t> layer, std::span<const std::uint8_t> background);

// Each pixel of layer over one colour.
void layOver(std::span<std::uint8_t> layer, const std::array<std::uint8_t, 4>& colour);

// The same over a background of 16 bits a channel, into `result` (as large
// as the background): the layer is widened exactly (255 becomes 65535), so
// a transparent pixel leaves the background's value as it is and an opaque
// one gives its own.
void layOver(std::span<const std::uint8_t> layer, std::span<const std::uint16_t> background,
             std::span<std::uint16_t> result);

} // namespace torvik
