#pragma once

// The mask of renderer/MaskExtraction.h, the brightness of the source taken
// sixteen or sixty-four pixels at a time, and its contour sixteen cells at a
// time. The edge stamps of a transition touch few cells and stay as they
// are.

#include "renderer/MaskExtraction.h"
#include "renderer/optimised/Lanes.h"

namespace torvik::optimised {

// The same cells as torvik::extractMask, the brightness rows shared
// between the lanes.
void extractMask(std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
                 const MaskInputs& inputs, Lanes& lanes);

// The same cells as torvik::extractContour, the rows shared between the
// lanes.
void extractContour(std::span<std::uint8_t> plane, int width, int height, Lanes& lanes);

} // namespace torvik::optimised
