#include "renderer/HeatPropagation.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace torvik {

namespace {

struct CellOffset {
    int column;
    int row;
};

// How one direction visits the plane: rows are the outer loop. Each order
// meets a cell as a centre before it becomes a target, so every target takes
// the blurred value of its upstream neighbourhood.
struct VisitOrder {
    bool rowsAscending;
    bool columnsAscending;
    CellOffset target;
    std::array<CellOffset, 4> averaged;
};

constexpr std::array<VisitOrder, 8> visitOrders = {{
    {false, true, {0, 1}, {{{0, 0}, {-1, 0}, {1, 0}, {0, -1}}}},  // 0 up
    {false, true, {-1, 1}, {{{0, 0}, {-1, 0}, {1, 0}, {0, -1}}}}, // 1 up-left
    {true, true, {-1, 0}, {{{0, 0}, {1, 0}, {0, -1}, {0, 1}}}},   // 2 left
    {true, true, {-1, -1}, {{{0, 0}, {-1, 0}, {1, 0}, {0, 1}}}},  // 3 down-left
    {true, true, {0, -1}, {{{0, 0}, {-1, 0}, {1, 0}, {0, 1}}}},   // 4 down
    {true, false, {1, -1}, {{{0, 0}, {-1, 0}, {0, 1}, {1, 0}}}},  // 5 down-right
    {true, false, {1, 0}, {{{0, 0}, {-1, 0}, {0, -1}, {0, 1}}}},  // 6 right
    {false, false, {1, 1}, {{{0, 0}, {-1, 0}, {0, -1}, {1, 0}}}}, // 7 up-right
}};

int cooled(int v, int oxygen, int turbulence, int randomCooling)
{
    if (v > oxygen)
        return v - oxygen;
    if (v > turbulence)
        return v - randomCooling;
    return v - std::min(v, 3);
}

} // namespace

void propagateHeat(std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
                   int planeHeight, const HeatPassInputs& inputs, Random& random)
{
    const int randomCooling = random.draw() % (inputs.turbulence + 1);

    if (inputs.flameDirection < visitOrders.size()) {
        const VisitOrder& order = visitOrders[inputs.flameDirection];
        const std::ptrdiff_t stride = planeWidth;
        auto offsetOf = [stride](CellOffset o) { return std::ptrdiff_t(o.row) * stride + o.column; };
        const std::ptrdiff_t target = offsetOf(order.target);
        std::array<std::ptrdiff_t, 4> averaged{};
        for (std::size_t k = 0; k < averaged.size(); ++k)
            averaged[k] = offsetOf(order.averaged[k]);

        const int lastRow = planeHeight - 2;
        const int lastColumn = planeWidth - 2;
        for (int r = 1; r <= lastRow; ++r) {
            const int row = order.rowsAscending ? r : lastRow + 1 - r;
            for (int c = 1; c <= lastColumn; ++c) {
                const int column = order.columnsAscending ? c : lastColumn + 1 - c;
                std::uint8_t* centre = heatPlane.data() + std::ptrdiff_t(row) * stride + column;
                const int sum = centre[averaged[0]] + centre[averaged[1]] + centre[averaged[2]] + centre[averaged[3]];
                centre[target] = std::uint8_t(sum >> 2);
                // Cooled after its target is written: the cooled value only
                // reaches cells visited later in this pass.
                *centre = std::uint8_t(cooled(*centre, inputs.oxygen, inputs.turbulence, randomCooling));
            }
        }
    }

    // Drops replace the heat where they are hot enough to show.
    if (inputs.useDroplet)
        for (std::size_t i = 0; i < heatPlane.size(); ++i)
            if (dropletPlane[i] > 20)
                heatPlane[i] = dropletPlane[i];
}

} // namespace torvik
