#include "renderer/optimised/HeatPropagation.h"

#include "renderer/optimised/RowKernels.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace torvik::optimised {

namespace {

struct Pass {
    std::uint8_t* heat;
    std::size_t width;
    int lastRow;
    std::size_t lastColumn;
    Cooling cooling;
    std::vector<std::uint8_t> average;

    std::uint8_t* row(int r) const { return heat + std::size_t(r) * width; }

    // Write the averages of visits 1 to lastColumn into row r, shifted.
    void writeTargets(int r, int shift) const { std::memcpy(row(r) + 1 + shift, average.data() + 1, lastColumn); }
};

// The six directions that carry heat to another row: rows are visited from
// the side the heat moves to, so each row's targets lie in a row already
// visited and its reads in rows not yet touched.
struct Vertical {
    int rowStep;
    int shift;
    bool columnsAscending;

    // The row of the i-th visit, from 1.
    int rowOfVisit(const Pass& pass, int i) const { return rowStep > 0 ? pass.lastRow + 1 - i : i; }

    void visit(const Pass& pass, int r, std::uint8_t* own, const std::uint8_t* across) const
    {
        visitRow(own, across, pass.row(r + rowStep) + shift, pass.lastColumn, pass.cooling, columnsAscending);
    }

    // Visits first to last, in order. Each visit reads one row no visit
    // has touched yet, from the last-level cache. Where rows are visited
    // from the last down, they go the other way from the cells within
    // them, which the processor's own prefetching does not follow, so the
    // row a few visits ahead is asked for now (harmless the other way).
    void visitAll(const Pass& pass, int first, int last) const
    {
        constexpr int rowsAhead = 4;
        for (int i = first; i <= last; ++i) {
            const int r = rowOfVisit(pass, i);
            if (i + rowsAhead <= last)
                prefetchRow(pass, r - (rowsAhead + 1) * rowStep);
            visit(pass, r, pass.row(r), pass.row(r - rowStep));
        }
    }

    static void prefetchRow(const Pass& pass, int r)
    {
        const std::uint8_t* row = pass.row(r);
        for (std::size_t at = 0; at < pass.width; at += 64)
            __builtin_prefetch(row + at);
    }
};

std::optional<Vertical> verticalOf(std::uint8_t flameDirection)
{
    switch (flameDirection) {
    case 0:
        return Vertical{1, 0, true};
    case 1:
        return Vertical{1, -1, true};
    case 3:
        return Vertical{-1, -1, true};
    case 4:
        return Vertical{-1, 0, true};
    case 5:
        return Vertical{-1, 1, false};
    case 7:
        return Vertical{1, 1, false};
    default:
        return std::nullopt;
    }
}

// Left and right: rows from the bottom up, each row's targets in the row
// itself, reading the finished row below.
void horizontal(Pass& pass, int shift)
{
    const bool columnsAscending = shift < 0;
    for (int r = 1; r <= pass.lastRow; ++r) {
        std::uint8_t* cells = pass.row(r);
        const std::uint8_t* below = pass.row(r - 1) + 1;
        const std::uint8_t* above = pass.row(r + 1) + 1;
        averageRow(cells + 1, cells + 1 - shift, below, above, pass.average.data() + 1, pass.lastColumn);
        // The one visited cell no visit targets keeps its cooled value.
        const std::size_t untargeted = columnsAscending ? pass.lastColumn : 1;
        cells[untargeted] = pass.cooling(cells[untargeted]);
        pass.writeTargets(r, shift);
    }
}

// A vertical pass in two parts that may run at once: the first visits to
// the meeting row, and the rest. Visits read only rows as they were, so the
// parts share nothing but the meeting row, which the second part's first
// visit targets, and the row after it, which that visit cools; the first
// part reads both from copies taken before either starts and cools its copy
// of the meeting row, whose cells no visit targets take the copy's value
// when both are done.
class SplitVertical {
  public:
    SplitVertical(const Pass& pass, const Vertical& vertical)
        : pass(pass), vertical(vertical), lastOfFirst(pass.lastRow / 2),
          meetingRow(vertical.rowOfVisit(pass, lastOfFirst)),
          meeting(pass.row(meetingRow), pass.row(meetingRow) + pass.width),
          after(pass.row(meetingRow - vertical.rowStep), pass.row(meetingRow - vertical.rowStep) + pass.width)
    {
    }

    // Both parts need a visit each.
    static bool possible(const Pass& pass) { return pass.lastRow >= 2; }

    void first()
    {
        vertical.visitAll(pass, 1, lastOfFirst - 2);
        if (lastOfFirst >= 2) {
            const int r = meetingRow + vertical.rowStep;
            vertical.visit(pass, r, pass.row(r), meeting.data());
        }
        vertical.visit(pass, meetingRow, meeting.data(), after.data());
    }

    void second() const { vertical.visitAll(pass, lastOfFirst + 1, pass.lastRow); }

    // The rows either part has finished, on the first part's side of the
    // meeting row or on the other.
    std::pair<int, int> rowsOfPart(bool firstPart) const
    {
        const bool below = (vertical.rowStep > 0) != firstPart;
        return below ? std::pair{0, meetingRow} : std::pair{meetingRow + 1, pass.lastRow + 2};
    }

    // After both parts: the meeting row's visited cells that no visit
    // targets keep their cooled values.
    void finish() const
    {
        std::uint8_t* row = pass.row(meetingRow);
        for (std::size_t c = 1; c <= pass.lastColumn; ++c) {
            const std::ptrdiff_t source = std::ptrdiff_t(c) - vertical.shift;
            if (source < 1 || source > std::ptrdiff_t(pass.lastColumn))
                row[c] = meeting[c];
        }
    }

    int meetingRowIndex() const { return meetingRow; }

  private:
    const Pass& pass;
    Vertical vertical;
    int lastOfFirst;
    int meetingRow;
    std::vector<std::uint8_t> meeting;
    std::vector<std::uint8_t> after;
};

} // namespace

std::uint8_t drawRandomCooling(const HeatPassInputs& inputs, Random& random)
{
    return std::uint8_t(random.draw() % (inputs.turbulence + 1));
}

void paintHeatPass(std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
                   int planeHeight, const HeatPassInputs& inputs, std::uint8_t randomCooling, const Share& share)
{
    auto overlayDrops = [&](int firstRow, int endRow) {
        if (inputs.useDroplet && firstRow < endRow) {
            const std::size_t first = std::size_t(firstRow) * std::size_t(planeWidth);
            const std::size_t count = std::size_t(endRow - firstRow) * std::size_t(planeWidth);
            overlayAbove(heatPlane.data() + first, dropletPlane.data() + first, count, 20);
        }
    };
    auto overlayAllDrops = [&] {
        if (inputs.useDroplet)
            overlayAbove(heatPlane.data(), dropletPlane.data(), heatPlane.size(), 20);
    };
    if (inputs.flameDirection >= 8 || planeWidth < 3 || planeHeight < 3) {
        overlayAllDrops();
        return;
    }
    Pass pass{heatPlane.data(),
              std::size_t(planeWidth),
              planeHeight - 2,
              std::size_t(planeWidth) - 2,
              {inputs.oxygen, inputs.turbulence, randomCooling},
              {}};
    const std::optional<Vertical> vertical = verticalOf(inputs.flameDirection);
    const bool wholePlanes = heatPlane.size() == pass.width * std::size_t(planeHeight);
    if (vertical && share && wholePlanes && SplitVertical::possible(pass)) {
        SplitVertical split(pass, *vertical);
        auto part = [&](bool firstPart) {
            if (firstPart)
                split.first();
            else
                split.second();
            const auto [firstRow, endRow] = split.rowsOfPart(firstPart);
            overlayDrops(firstRow, endRow);
        };
        share([&](int lane, int laneCount) {
            if (laneCount == 1 || lane == 0)
                part(true);
            if (laneCount == 1 || lane == 1)
                part(false);
        });
        split.finish();
        overlayDrops(split.meetingRowIndex(), split.meetingRowIndex() + 1);
        return;
    }
    if (vertical) {
        vertical->visitAll(pass, 1, pass.lastRow);
    } else {
        pass.average.resize(pass.width);
        horizontal(pass, inputs.flameDirection == 2 ? -1 : 1);
    }
    overlayAllDrops();
}

void propagateHeat(std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
                   int planeHeight, const HeatPassInputs& inputs, Random& random)
{
    paintHeatPass(heatPlane, dropletPlane, planeWidth, planeHeight, inputs, drawRandomCooling(inputs, random));
}

} // namespace torvik::optimised
