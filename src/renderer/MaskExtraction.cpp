#include "renderer/MaskExtraction.h"

#include "renderer/FrameLayout.h"
#include "renderer/Numbers.h"
#include "renderer/PlaneGeometry.h"
#include "renderer/SweepCurve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace torvik {

namespace {

std::size_t pixelOffset(int x, int y, int width, int height, const MaskInputs& inputs)
{
    return 4 * std::size_t(x) + rowOffset(y, height, inputs.strideFor(width));
}

void extractBrightness(std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
                       const MaskInputs& inputs)
{
    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    // The test compares plane coordinates with the picture size, so the last
    // two columns and three rows of the source are never sampled.
    for (int y = 0; y + 3 < height; ++y) {
        for (int x = 0; x + 2 < width; ++x) {
            const std::uint8_t* pixel = &source[pixelOffset(x, y, width, height, inputs)];
            if (pixel[3] == 0 && !inputs.useAlphaChannel)
                continue;
            const std::uint8_t lum = std::max({pixel[0], pixel[1], pixel[2]});
            plane[geometry.sourceCellOf(x, y)] = inputs.invert ? 255 - lum : lum;
        }
    }
}

// Stamp an edge point if it lies in the picture and its source pixel may
// carry fire: an opaque one (or any, with the alpha channel ignored), or
// with invert a transparent one.
void stampEdgePoint(int x, int y, std::span<const std::uint8_t> source, int width, int height,
                    std::span<std::uint8_t> plane, const MaskInputs& inputs)
{
    if (x < 0 || x >= width || y < 0 || y >= height)
        return;
    const std::uint8_t alpha = source[pixelOffset(x, y, width, height, inputs) + 3];
    const bool qualifies = inputs.invert ? alpha == 0 : alpha != 0 || inputs.useAlphaChannel;
    if (qualifies)
        stampSquare(x, y, width, height, plane);
}

void stampSweep(float progress, std::span<const std::uint8_t> source, int width, int height,
                std::span<std::uint8_t> plane, const MaskInputs& inputs)
{
    const int direction = inputs.transition.effectDirection;
    if (direction == 2 || direction == 6) {
        for (int row = 0; row < height; ++row) {
            const int column = sweepPosition(row, progress, width, height, direction);
            if (column >= 0)
                stampEdgePoint(column, row, source, width, height, plane, inputs);
        }
    } else {
        for (int column = 0; column < width; ++column) {
            const int row = sweepPosition(column, progress, width, height, direction);
            if (row >= 0)
                stampEdgePoint(column, row, source, width, height, plane, inputs);
        }
    }
}

void stampRing(float a, std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
               const MaskInputs& inputs)
{
    const float radius = float(width >> 1) * a;
    // About one point per pixel of circumference.
    const float step = radius > 1.0f ? float(std::asin(double(1.0f / radius))) : 1.0f;
    for (float theta = 0.0f; theta <= 6.283184f; theta += step) {
        const float g = wobble(theta, a) * radius;
        const int x = truncToInt(std::cos(double(theta)) * g + (width >> 1) + 0.5);
        const int y = truncToInt(std::sin(double(theta)) * g + (height >> 1) + 0.5);
        stampEdgePoint(x, y, source, width, height, plane, inputs);
        if (theta + step == theta) // a step too fine for float would never end
            break;
    }
}

} // namespace

void extractMask(std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
                 const MaskInputs& inputs)
{
    const Transition& transition = inputs.transition;
    if (!transition.active) {
        extractBrightness(source, width, height, plane, inputs);
        return;
    }
    const float a = transition.phase / 255.0f;
    switch (transition.effectType) {
    case effectBlend:
        // A band that widens from the middle: an edge on either side.
        stampSweep(a / 2.0f + 0.5f, source, width, height, plane, inputs);
        stampSweep(0.5f - a / 2.0f, source, width, height, plane, inputs);
        break;
    case effectPage:
        stampSweep(a, source, width, height, plane, inputs);
        break;
    case effectGate:
    case effectHole:
        stampRing(a, source, width, height, plane, inputs);
        break;
    default:
        break;
    }
}

void stampSquare(int x, int y, int width, int height, std::span<std::uint8_t> plane)
{
    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    const int lastRow = geometry.planeHeight() - 2; // one short of the plane's top row
    for (int row = std::max(y + 2 - 4, 0); row <= std::min(y + 2 + 4, lastRow); ++row)
        for (int column = std::max(x + 2 - 4, 0); column <= std::min(x + 2 + 4, geometry.planeWidth() - 1); ++column)
            plane[geometry.cellOf(column, row)] = 255;
}

void extractContour(std::span<std::uint8_t> plane, int width, int height)
{
    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    auto cell = [&](int column, int row) -> std::uint8_t& { return plane[geometry.cellOf(column, row)]; };
    // All but the outermost ring of cells.
    const int lastRow = geometry.planeHeight() - 2;
    const int lastColumn = geometry.planeWidth() - 2;
    // Marking in place tests the same as the unchanged plane would: the cells
    // that must be above 1 are not visited yet, and a mark of 1 still counts
    // as non-zero for the left and lower neighbours.
    for (int row = 1; row <= lastRow; ++row)
        for (int column = 1; column <= lastColumn; ++column)
            if (cell(column, row) > 1 && cell(column + 1, row) > 1 && cell(column, row + 1) > 1 &&
                cell(column + 1, row + 1) > 1 && cell(column - 1, row) != 0 && cell(column, row - 1) != 0)
                cell(column, row) = 1;
    for (int row = 1; row <= lastRow; ++row)
        for (int column = 1; column <= lastColumn; ++column)
            if (cell(column, row) == 1)
                cell(column, row) = 0;
}

} // namespace torvik
