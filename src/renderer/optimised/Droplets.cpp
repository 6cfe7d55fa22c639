#include "renderer/optimised/Droplets.h"

#include "renderer/optimised/RowKernels.h"

#include <algorithm>
#include <cstddef>

namespace torvik::optimised {

void updateDroplets(int columns, int rows, std::span<const std::uint8_t> maskPlane,
                    std::span<std::uint8_t> dropletPlane, const DropInputs& inputs, Random& random)
{
    auto at = [columns](int column, int row) { return std::size_t(row) * std::size_t(columns) + std::size_t(column); };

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
    for (int drop = 0; drop < count; ++drop) {
        const int x0 = dropWidth * (random.draw() % (columns / dropWidth));
        const int y0 = dropHeight * (random.draw() % (rows / dropHeight));
        const int left = std::max(x0, firstColumn);
        const int right = std::min(x0 + dropWidth - 1, lastColumn);
        if (left > right)
            continue;
        for (int k = std::max(y0, firstRow); k <= std::min(y0 + dropHeight - 1, lastRow); ++k)
            raiseAndClamp(dropletPlane.data() + at(left + inputs.offsetX, k + inputs.offsetY),
                          maskPlane.data() + at(left, k), std::size_t(right - left + 1), dropCeiling);
    }

    // Row r − 1 is made from rows r and r + 1, which no earlier row wrote.
    for (int r = 2; r <= rows - 3; ++r) {
        const std::uint8_t* row = dropletPlane.data() + at(1, r);
        averageRow(row, row - 1, row + 1, row + std::size_t(columns), dropletPlane.data() + at(1, r - 1),
                   std::size_t(std::max(columns - 2, 0)));
    }
}

} // namespace torvik::optimised
