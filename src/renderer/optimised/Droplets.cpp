#include "renderer/optimised/Droplets.h"

#include "renderer/optimised/RowKernels.h"

#include <algorithm>
#include <cstddef>

namespace torvik::optimised {

namespace {

std::size_t cellAt(int columns, int column, int row)
{
    return std::size_t(row) * std::size_t(columns) + std::size_t(column);
}

// The drops of one step, each drawn and handed to drop(rectangle) if it
// raises any cell.
template <class Drop>
void drawDrops(int columns, int rows, const DropInputs& inputs, Random& random, Drop drop)
{
    const int dropWidth = columns * inputs.dropSize / 1000 + 1;
    const int dropHeight = rows * inputs.dropSize / 600 + 1;
    const int count = int(float(columns * inputs.dropDensity) / 5000.0f + 1.0f);
    // Both the mask cell and its target lie strictly inside the border of
    // two cells; each cell of a drop is touched once, so the order within a
    // drop does not matter.
    const int firstColumn = std::max(2, 2 - inputs.offsetX);
    const int lastColumn = std::min(columns - 3, columns - 3 - inputs.offsetX);
    const int firstRow = std::max(2, 2 - inputs.offsetY);
    const int lastRow = std::min(rows - 3, rows - 3 - inputs.offsetY);
    for (int n = 0; n < count; ++n) {
        const int x0 = dropWidth * (random.draw() % (columns / dropWidth));
        const int y0 = dropHeight * (random.draw() % (rows / dropHeight));
        const DropRectangle rectangle{std::max(x0, firstColumn), std::min(x0 + dropWidth - 1, lastColumn),
                                      std::max(y0, firstRow), std::min(y0 + dropHeight - 1, lastRow)};
        if (rectangle.left <= rectangle.right && rectangle.firstRow <= rectangle.lastRow)
            drop(rectangle);
    }
}

void raiseDrop(int columns, std::span<const std::uint8_t> maskPlane, std::span<std::uint8_t> dropletPlane,
               const DropInputs& inputs, const DropRectangle& drop)
{
    for (int k = drop.firstRow; k <= drop.lastRow; ++k)
        raiseAndClamp(dropletPlane.data() + cellAt(columns, drop.left + inputs.offsetX, k + inputs.offsetY),
                      maskPlane.data() + cellAt(columns, drop.left, k), std::size_t(drop.right - drop.left + 1),
                      dropCeiling);
}

void fall(int columns, int rows, std::span<std::uint8_t> dropletPlane)
{
    // Row r − 1 is made from rows r and r + 1, which no earlier row wrote.
    for (int r = 2; r <= rows - 3; ++r) {
        const std::uint8_t* row = dropletPlane.data() + cellAt(columns, 1, r);
        averageRow(row, row - 1, row + 1, row + std::size_t(columns), dropletPlane.data() + cellAt(columns, 1, r - 1),
                   std::size_t(std::max(columns - 2, 0)));
    }
}

} // namespace

void planDroplets(int columns, int rows, const DropInputs& inputs, Random& random, std::vector<DropRectangle>& drops)
{
    drawDrops(columns, rows, inputs, random, [&](const DropRectangle& drop) { drops.push_back(drop); });
}

void paintDroplets(int columns, int rows, std::span<const std::uint8_t> maskPlane, std::span<std::uint8_t> dropletPlane,
                   const DropInputs& inputs, std::span<const DropRectangle> drops)
{
    for (const DropRectangle& drop : drops)
        raiseDrop(columns, maskPlane, dropletPlane, inputs, drop);
    fall(columns, rows, dropletPlane);
}

void updateDroplets(int columns, int rows, std::span<const std::uint8_t> maskPlane,
                    std::span<std::uint8_t> dropletPlane, const DropInputs& inputs, Random& random)
{
    drawDrops(columns, rows, inputs, random,
              [&](const DropRectangle& drop) { raiseDrop(columns, maskPlane, dropletPlane, inputs, drop); });
    fall(columns, rows, dropletPlane);
}

} // namespace torvik::optimised
