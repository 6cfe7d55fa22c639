#include "renderer/optimised/FlameTongues.h"

#include "renderer/Numbers.h"
#include "renderer/optimised/RowKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace torvik::optimised {

DiscStamp DiscStamp::of(int radius)
{
    DiscStamp stamp;
    const int h = 2 * int(std::uint8_t(radius));
    stamp.reach = h;
    if (h == 0)
        return stamp;
    const int side = 2 * h + 1;
    stamp.pitch = std::size_t(side) + 16;
    const std::size_t cells = std::size_t(side) * stamp.pitch;
    std::vector<std::uint8_t> best(cells, 0); // the highest threshold offered so far
    std::vector<std::uint8_t> layers(cells, 0);
    auto offer = [&](int dx, int dy, int v) {
        const std::size_t cell = std::size_t(dy + h) * stamp.pitch + std::size_t(dx + h);
        const int threshold = std::abs(155 - v);
        if (threshold <= best[cell])
            return;
        best[cell] = std::uint8_t(threshold);
        const std::size_t layer = layers[cell]++;
        if (layer == stamp.thresholds.size()) {
            stamp.thresholds.emplace_back(cells, 0);
            stamp.values.emplace_back(cells, 0);
        }
        stamp.thresholds[layer][cell] = std::uint8_t(threshold);
        stamp.values[layer][cell] = std::uint8_t(v);
    };
    walkHeatDisc(radius, offer);
    for (std::size_t layer = 0; layer < stamp.thresholds.size(); ++layer) {
        std::vector<DiscStamp::Span>& rows = stamp.spans.emplace_back(std::size_t(side));
        for (int row = 0; row < side; ++row) {
            const std::uint8_t* cells = stamp.thresholds[layer].data() + std::size_t(row) * stamp.pitch;
            int first = 0;
            int end = side;
            while (first < end && cells[first] == 0)
                ++first;
            while (end > first && cells[end - 1] == 0)
                --end;
            rows[std::size_t(row)] = {first, end};
        }
    }
    return stamp;
}

const DiscStamp& DiscStamps::forRadius(int radius)
{
    const std::size_t key = std::uint8_t(radius);
    if (!made[key]) {
        byRadius[key] = DiscStamp::of(radius);
        made[key] = true;
        for (const std::vector<std::uint8_t>& layer : byRadius[key].thresholds)
            bytes += 2 * layer.size();
    }
    return byRadius[key];
}

void DiscStamps::trim()
{
    if (bytes <= budgetBytes)
        return;
    std::fill(byRadius.begin(), byRadius.end(), DiscStamp{});
    std::fill(made.begin(), made.end(), false);
    bytes = 0;
}

void drawHeatDisc(const HeatCanvas& canvas, const DiscStamp& stamp, int cx, int cy, RowBand band)
{
    const std::int64_t h = stamp.reach;
    if (h == 0)
        return;
    // Both the mask cell and its displaced target must lie on the canvas.
    const std::int64_t columns = canvas.columns;
    const std::int64_t rowEnd = std::min<std::int64_t>(canvas.rows, std::int64_t(band.end));
    const std::int64_t ox = canvas.offsetX;
    const std::int64_t oy = canvas.offsetY;
    const std::int64_t firstX = std::max({std::int64_t(cx) - h, std::int64_t(0), -ox});
    const std::int64_t lastX = std::min({std::int64_t(cx) + h, columns - 1, columns - 1 - ox});
    const std::int64_t firstY = std::max({std::int64_t(cy) - h, std::int64_t(0), -oy, band.first - oy});
    const std::int64_t lastY = std::min({std::int64_t(cy) + h, std::int64_t(canvas.rows) - 1, rowEnd - 1 - oy});
    if (firstX > lastX || firstY > lastY)
        return;
    const std::int64_t left = std::int64_t(cx) - h; // the stamp's column 0
    for (std::int64_t y = firstY; y <= lastY; ++y) {
        const std::size_t stampRowStart = std::size_t(y - (std::int64_t(cy) - h)) * stamp.pitch;
        // Layers apply in order to each cell of the row.
        for (std::size_t layer = 0; layer < stamp.thresholds.size(); ++layer) {
            const DiscStamp::Span span = stamp.spans[layer][std::size_t(y - (std::int64_t(cy) - h))];
            const std::int64_t from = std::max(firstX, left + span.first);
            const std::int64_t to = std::min(lastX, left + span.end - 1);
            if (from > to)
                continue;
            const std::size_t count = std::size_t(to - from + 1);
            // Whole vectors may run past the disc's last cell but not past
            // the end of a row, where the other lane's rows could begin.
            const std::int64_t vectorCells = std::int64_t((count + 15) / 16 * 16);
            const bool wholeVectors = std::max(from, from + ox) + vectorCells <= columns;
            const std::size_t stampCell = stampRowStart + std::size_t(from - left);
            stampRow(canvas.heat.data() + std::size_t((y + oy) * columns + from + ox),
                     canvas.mask.data() + std::size_t(y * columns + from), stamp.thresholds[layer].data() + stampCell,
                     stamp.values[layer].data() + stampCell, count, wholeVectors);
        }
    }
}

void planTongues(int columns, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                 const SpawnArea& area, Random& random, DiscStamps& stamps, std::vector<DiscStamps::Placed>& placed)
{
    moveTongues(columns, tongues, density, motion, area, random, [&](int radius, int cx, int cy) {
        placed.push_back({&stamps.forRadius(radius), cx, cy});
    });
}

void drawDiscs(const HeatCanvas& canvas, std::span<const DiscStamps::Placed> placed, RowBand band)
{
    for (const DiscStamps::Placed& disc : placed)
        drawHeatDisc(canvas, *disc.stamp, disc.cx, disc.cy, band);
}

int balancedSplitRow(const HeatCanvas& canvas, std::span<const DiscStamps::Placed> placed)
{
    // A disc of reach h offers about 2h + 1 cells on each of its 2h + 1
    // rows: the work of a row is the sum over the discs that reach it.
    const int rows = canvas.rows;
    if (rows <= 0)
        return 0;
    std::vector<std::int64_t> change(std::size_t(rows) + 1, 0);
    std::int64_t total = 0;
    for (const DiscStamps::Placed& disc : placed) {
        const std::int64_t h = disc.stamp->reach;
        const std::int64_t centre = std::int64_t(disc.cy) + canvas.offsetY;
        const std::int64_t first = std::max<std::int64_t>(centre - h, 0);
        const std::int64_t last = std::min<std::int64_t>(centre + h, rows - 1);
        if (h == 0 || first > last)
            continue;
        change[std::size_t(first)] += 2 * h + 1;
        change[std::size_t(last) + 1] -= 2 * h + 1;
        total += (2 * h + 1) * (last - first + 1);
    }
    std::int64_t width = 0;
    std::int64_t sum = 0;
    for (int row = 0; row < rows; ++row) {
        width += change[std::size_t(row)];
        sum += width;
        if (2 * sum >= total)
            return row + 1;
    }
    return rows;
}

void updateTongues(const HeatCanvas& canvas, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                   const SpawnArea& area, Random& random, DiscStamps& stamps, Lanes& lanes)
{
    stamps.placed.clear();
    stamps.trim();
    planTongues(canvas.columns, tongues, density, motion, area, random, stamps, stamps.placed);

    if (stamps.placed.empty())
        return;
    lanes.run([&](int lane, int laneCount) {
        const int half = canvas.rows / 2;
        const RowBand band = laneCount == 1 ? RowBand{} : lane == 0 ? RowBand{0, half} : RowBand{half, INT_MAX};
        drawDiscs(canvas, stamps.placed, band);
    });
}

} // namespace torvik::optimised
