#pragma once

// The cut-out of renderer/TransitionCutOut.h, a row at a time over both
// lanes. A straight cut clears one stretch of coordinates across the edge at
// each point along it, so a row is copied and cleared in runs (an edge along
// the rows) or by comparing the row with every column's stretch, sixteen
// bytes at a time (an edge along the columns). The round cuts test each
// pixel as the plain stage does.

#include "renderer/TransitionCutOut.h"
#include "renderer/optimised/Lanes.h"

namespace torvik::optimised {

// The same bytes and result as torvik::cutOutDestination.
bool cutOutDestination(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, int width, int height,
                       int rowStride, const Transition& transition, bool useAlphaChannel, Lanes& lanes);

} // namespace torvik::optimised
