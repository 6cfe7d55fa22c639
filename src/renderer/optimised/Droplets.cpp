#include "renderer/optimised/Droplets.h"

#include "renderer/optimised/RowKernels.h"

#include <algorithm>
#include <cstddef>

namespace torvik::optimised {

void updateDroplets(int a, int b, std::span<const std::uint8_t> maskPlane, std::span<std::uint8_t> dropletPlane,
                    const DropInputs& inputs, Random& random)
{
    auto at = [a](int column, int row) { return std::size_t(row) * std::size_t(a) + std::size_t(column); };

    const int fw = a * inputs.dropSize / 1000 + 1;
    const int fh = b * inputs.dropSize / 600 + 1;
    const int count = int(float(a * inputs.dropDensity) / 5000.0f + 1.0f);
    // Both the mask cell and its target lie strictly inside the border of
    // two cells; each cell of a drop is touched once, so the order within a
    // drop does not matter.
    const int firstColumn = std::max(2, 2 - inputs.offsetX);
    const int lastColumn = std::min(a - 3, a - 3 - inputs.offsetX);
    const int firstRow = std::max(2, 2 - inputs.offsetY);
    const int lastRow = std::min(b - 3, b - 3 - inputs.offsetY);
    for (int drop = 0; drop < count; ++drop) {
        const int x0 = fw * (random.draw() % (a / fw));
        const int y0 = fh * (random.draw() % (b / fh));
        const int left = std::max(x0, firstColumn);
        const int right = std::min(x0 + fw - 1, lastColumn);
        if (left > right)
            continue;
        for (int k = std::max(y0, firstRow); k <= std::min(y0 + fh - 1, lastRow); ++k)
            raiseAndClamp(dropletPlane.data() + at(left + inputs.offsetX, k + inputs.offsetY),
                          maskPlane.data() + at(left, k), std::size_t(right - left + 1), dropCeiling);
    }

    // Row r − 1 is made from rows r and r + 1, which no earlier row wrote.
    for (int r = 2; r <= b - 3; ++r) {
        const std::uint8_t* row = dropletPlane.data() + at(1, r);
        averageRow(row, row - 1, row + 1, row + std::size_t(a), dropletPlane.data() + at(1, r - 1),
                   std::size_t(std::max(a - 2, 0)));
    }
}

} // namespace torvik::optimised
