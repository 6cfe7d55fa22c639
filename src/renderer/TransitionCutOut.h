#pragma once

// With a transition the clip burns away along the wavy edge: source pixels
// on one side of it are copied, those on the other cleared to transparent
// black. The flame sources sit on the same edge, so the fire draws exactly
// where the picture is cut.

#include "renderer/Transition.h"

#include <cstdint>
#include <span>

namespace torvik {

// Prepare the destination for a transition. Returns false when the phase is
// at an end and the frame is finished: at 0 the destination is the source
// byte for byte, at 255 it is all zero. With useAlphaChannel every copied
// pixel of a cut is made opaque, so flames blend onto it. An unknown effect
// type writes nothing.
bool cutOutDestination(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, int width, int height,
                       int rowStride, const Transition& transition, bool useAlphaChannel);

// Whether the round cut at phase f (0 to 1) clears pixel (x, y): Gate
// opens a lobed hole in the middle, Hole keeps only that hole.
bool roundClears(int x, int y, int width, int height, float f, bool gate);

} // namespace torvik
