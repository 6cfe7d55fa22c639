#pragma once

// Where flames are born. Without a transition the mask is the brightness of
// the source (gated by its alpha), so bright parts of the picture burn; with
// one it is a chain of solid squares along the moving transition edge.
// Source pixel (x, y) maps to plane cell (x + 2, y + 3); an edge point is
// stamped centred on cell (x + 2, y + 2).

#include "renderer/Transition.h"

#include <cstdint>
#include <span>

namespace torvik {

struct MaskInputs {
    bool invert = false;
    bool useAlphaChannel = false;
    Transition transition;
    // The source's rows as FrameLayout.h has them; 0 for rows exactly the
    // width apart, bottom-up.
    int rowStride = 0;

    int strideFor(int width) const { return rowStride != 0 ? rowStride : width; }
};

// Write the mask of a width × height source (rows as inputs.rowStride says) into
// a plane of (width + 4) × (height + 5) cells. Cells are only ever written,
// never cleared.
void extractMask(std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
                 const MaskInputs& inputs);

// A 9 × 9 block of 255 centred on cell (x + 2, y + 2), clipped to the plane
// columns and to rows 0 to height + 3.
void stampSquare(int x, int y, int width, int height, std::span<std::uint8_t> plane);

// Thin every region of the plane to its one-cell outline, in place.
void extractContour(std::span<std::uint8_t> plane, int width, int height);

} // namespace torvik
