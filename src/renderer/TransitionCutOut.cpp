#include "renderer/TransitionCutOut.h"

#include "effect/FilterParameters.h"
#include "renderer/FrameLayout.h"
#include "renderer/SweepCurve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace torvik {

namespace {

class Cut {
  public:
    Cut(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, int height, int rowStride,
        bool opaque)
        : destination(destination), source(source), height(height), rowStride(rowStride), opaque(opaque)
    {
    }

    void apply(int x, int y, bool clear) const
    {
        const std::size_t offset = 4 * std::size_t(x) + rowOffset(y, height, rowStride);
        std::uint8_t* pixel = destination.data() + offset;
        if (clear) {
            std::memset(pixel, 0, 4);
            return;
        }
        std::memcpy(pixel, source.data() + offset, 4);
        if (opaque)
            pixel[3] = 255;
    }

  private:
    std::span<std::uint8_t> destination;
    std::span<const std::uint8_t> source;
    int height;
    int rowStride;
    bool opaque;
};

// The one or two edge positions across the sweep at a coordinate along it.
struct Edge {
    int first = 0;
    int second = 0;
};

// Cut by a straight sweep. For directions 2 and 6 the edge is a column per
// row; otherwise a row per column, worked out for a block of columns at a
// time so that the frame is still written row by row.
template <class EdgeAt, class Clears>
void cutAlongEdge(const Cut& cut, int width, int height, bool alongRows, EdgeAt edgeAt, Clears clears)
{
    if (alongRows) {
        for (int y = 0; y < height; ++y) {
            const Edge edge = edgeAt(y);
            for (int x = 0; x < width; ++x)
                cut.apply(x, y, clears(edge, x));
        }
        return;
    }
    constexpr int block = 256;
    std::array<Edge, block> edges;
    for (int left = 0; left < width; left += block) {
        const int count = std::min(block, width - left);
        for (int i = 0; i < count; ++i)
            edges[std::size_t(i)] = edgeAt(left + i);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < count; ++i)
                cut.apply(left + i, y, clears(edges[std::size_t(i)], y));
    }
}

// Gate opens a lobed hole in the middle that grows with the phase; Hole
// shows the clip only inside that same disc.
void cutRound(const Cut& cut, int width, int height, float f, bool gate)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            cut.apply(x, y, roundClears(x, y, width, height, f, gate));
}

// Whether a Page cut clears the pixel at coordinate c across the edge P.
// Directions 3 to 6 clear the side behind the advancing edge, burning the
// clip away; 0, 1, 2 and 7 keep it, building the clip up.
bool pageClears(int direction, int p, int c)
{
    constexpr int before = -1; // the edge lies before the area; −2 beyond it
    switch (direction) {
    case 6:
        return p >= 0 ? c <= p : p != before;
    case 2:
        return p >= 0 ? c > p : p == before;
    case 1:
    case 7:
        return p >= 0 ? c >= p : p == before;
    case 0:
        return p >= 0 ? c > p : p == before;
    default: // 3, 4 and 5
        return p >= 0 ? c < p : p != before;
    }
}

void cutPage(const Cut& cut, int width, int height, float f, int direction)
{
    if (direction < 0 || direction > 7)
        return;
    const bool alongRows = direction == 2 || direction == 6;
    cutAlongEdge(
        cut, width, height, alongRows,
        [&](int i) {
            return Edge{sweepPosition(i, f, width, height, direction), 0};
        },
        [&](const Edge& edge, int c) { return pageClears(direction, edge.first, c); });
}

// Blend clears a band between two edges that widens from the middle.
void cutBlend(const Cut& cut, int width, int height, float f, int direction)
{
    const float hi = f / 2.0f + 0.5f;
    const float lo = 0.5f - f / 2.0f;
    if (direction == 2 || direction == 6) {
        // Both directions cut with kind 2; first is T (high), second O (low).
        cutAlongEdge(
            cut, width, height, true,
            [&](int y) {
                return Edge{sweepPosition(y, hi, width, height, 2), sweepPosition(y, lo, width, height, 2)};
            },
            [](const Edge& edge, int x) {
                const int t = edge.first;
                const int o = edge.second;
                if (t >= 0)
                    return o <= x && x <= t;
                if (o >= 0)
                    return x >= o;
                return true;
            });
        return;
    }
    // first is O (high), second T (low).
    cutAlongEdge(
        cut, width, height, false,
        [&](int x) {
            return Edge{sweepPosition(x, hi, width, height, direction), sweepPosition(x, lo, width, height, direction)};
        },
        [](const Edge& edge, int y) {
            const int o = edge.first;
            const int t = edge.second;
            if (o >= 0)
                return t <= y && y <= o;
            if (t >= 0)
                return y >= t;
            return o != t;
        });
}

} // namespace

bool roundClears(int x, int y, int width, int height, float f, bool gate)
{
    const int cx = width >> 1;
    const int cy = height >> 1;
    const float r0 = float(width >> 1) * f;
    const std::int64_t dx = x - cx;
    const std::int64_t dy = y - cy;
    const std::int64_t squares = dx * dx + dy * dy;
    const float d = squares == 0 ? 1.0f : float(std::sqrt(double(squares)));
    const double sine = double(float(dy) / d);
    const float angle = x > cx ? float(std::asin(sine)) : float(3.141592 - std::asin(sine));
    const bool outside = d > wobble(angle, f) * r0;
    return gate ? !outside : outside;
}

bool cutOutDestination(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, int width, int height,
                       int rowStride, const Transition& transition, bool useAlphaChannel)
{
    const std::size_t frameBytes = frameBytesOf(height, rowStride);
    const float f = transition.phase / 255.0f;
    if (f <= 0.0f) {
        std::copy_n(source.begin(), frameBytes, destination.begin());
        return false;
    }
    if (f >= 1.0f) {
        std::fill_n(destination.begin(), frameBytes, std::uint8_t(0));
        return false;
    }
    const Cut cut(destination, source, height, rowStride, useAlphaChannel);
    switch (transition.effectType) {
    case effectGate:
    case effectHole:
        cutRound(cut, width, height, f, transition.effectType == effectGate);
        break;
    case effectPage:
        cutPage(cut, width, height, f, transition.effectDirection);
        break;
    case effectBlend:
        cutBlend(cut, width, height, f, transition.effectDirection);
        break;
    default:
        break;
    }
    return true;
}

} // namespace torvik
