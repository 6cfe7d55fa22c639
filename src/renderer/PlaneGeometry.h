#pragma once

// Where a picture lies in the planes. Every plane has a margin of two
// columns on either side, three rows below and two above the picture, so the
// stages read neighbours without bounds tests: a picture of width × height
// has planes of (width + 4) × (height + 5) cells, row 0 at the bottom like
// the frames. Source pixel (x, y) is taken into cell (x + 2, y + 3); the
// frame shows cell (x + 2, y + 4) at pixel (x, y), one row higher, so the
// flames sit a row above what gave birth to them.

#include <cstddef>

namespace torvik {

struct PlaneGeometry {
    static constexpr int sideMargin = 2;      // columns left and right of the picture
    static constexpr int sourceRowOffset = 3; // plane row of source row 0
    static constexpr int shownRowOffset = 4;  // plane row shown in frame row 0

    // The picture's size in pixels.
    int width = 0;
    int height = 0;

    static PlaneGeometry ofFrame(int width, int height) { return {width, height}; }

    int planeWidth() const { return width + 2 * sideMargin; }
    int planeHeight() const { return height + 5; }
    // The rows particles are born, move and draw in: all but the top one.
    int particleRows() const { return height + 4; }
    std::size_t cells() const { return std::size_t(planeWidth()) * std::size_t(planeHeight()); }

    // The index of plane cell (column, row).
    std::size_t cellOf(int column, int row) const
    {
        return std::size_t(row) * std::size_t(planeWidth()) + std::size_t(column);
    }
    // The cell source pixel (x, y) is taken into.
    std::size_t sourceCellOf(int x, int y) const { return cellOf(x + sideMargin, y + sourceRowOffset); }
    // The cell frame pixel (x, y) shows.
    std::size_t shownCellOf(int x, int y) const { return cellOf(x + sideMargin, y + shownRowOffset); }
};

} // namespace torvik
