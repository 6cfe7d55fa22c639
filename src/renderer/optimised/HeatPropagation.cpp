#include "renderer/optimised/HeatPropagation.h"

#include "renderer/optimised/RowKernels.h"

#include <cstddef>
#include <cstring>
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
void vertical(Pass& pass, int rowStep, int shift, bool columnsAscending)
{
    const bool upward = rowStep > 0;
    for (int i = 1; i <= pass.lastRow; ++i) {
        const int r = upward ? pass.lastRow + 1 - i : i;
        visitRow(pass.row(r), pass.row(r - rowStep), pass.row(r + rowStep) + shift, pass.lastColumn, pass.cooling,
                 columnsAscending);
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

} // namespace

std::uint8_t drawRandomCooling(const HeatPassInputs& inputs, Random& random)
{
    return std::uint8_t(random.draw() % (inputs.turbulence + 1));
}

void paintHeatPass(std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
                   int planeHeight, const HeatPassInputs& inputs, std::uint8_t randomCooling)
{
    if (inputs.flameDirection < 8 && planeWidth >= 3 && planeHeight >= 3) {
        Pass pass{heatPlane.data(),
                  std::size_t(planeWidth),
                  planeHeight - 2,
                  std::size_t(planeWidth) - 2,
                  {inputs.oxygen, inputs.turbulence, randomCooling},
                  std::vector<std::uint8_t>(std::size_t(planeWidth))};
        switch (inputs.flameDirection) {
        case 0:
            vertical(pass, 1, 0, true);
            break;
        case 1:
            vertical(pass, 1, -1, true);
            break;
        case 2:
            horizontal(pass, -1);
            break;
        case 3:
            vertical(pass, -1, -1, true);
            break;
        case 4:
            vertical(pass, -1, 0, true);
            break;
        case 5:
            vertical(pass, -1, 1, false);
            break;
        case 6:
            horizontal(pass, 1);
            break;
        case 7:
            vertical(pass, 1, 1, false);
            break;
        }
    }

    if (inputs.useDroplet)
        overlayAbove(heatPlane.data(), dropletPlane.data(), heatPlane.size(), 20);
}

void propagateHeat(std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
                   int planeHeight, const HeatPassInputs& inputs, Random& random)
{
    paintHeatPass(heatPlane, dropletPlane, planeWidth, planeHeight, inputs, drawRandomCooling(inputs, random));
}

} // namespace torvik::optimised
