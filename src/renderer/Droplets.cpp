#include "renderer/Droplets.h"

#include <algorithm>
#include <cstddef>

namespace torvik {

void updateDroplets(int columns, int rows, std::span<const std::uint8_t> maskPlane,
                    std::span<std::uint8_t> dropletPlane, const DropInputs& inputs, Random& random)
{
    auto at = [columns](int column, int row) { return std::size_t(row) * std::size_t(columns) + std::size_t(column); };

    const int dropWidth = columns * inputs.dropSize / 1000 + 1;
    const int dropHeight = rows * inputs.dropSize / 600 + 1;
    const int count = int(float(columns * inputs.dropDensity) / 5000.0f + 1.0f);
    for (int drop = 0; drop < count; ++drop) {
        const int x0 = dropWidth * (random.draw() % (columns / dropWidth));
        const int y0 = dropHeight * (random.draw() % (rows / dropHeight));
        for (int j = x0; j < x0 + dropWidth; ++j) {
            for (int k = y0; k < y0 + dropHeight; ++k) {
                // Drops land offset from the mask cells they copy; with no
                // offset the target test is the source test.
                const int tx = j + inputs.offsetX;
                const int ty = k + inputs.offsetY;
                if (!(1 < j && j < columns - 2 && 1 < k && k < rows - 2 && 1 < tx && tx < columns - 2 && 1 < ty &&
                      ty < rows - 2))
                    continue;
                std::uint8_t& target = dropletPlane[at(tx, ty)];
                target = std::min(std::max(target, maskPlane[at(j, k)]), dropCeiling);
            }
        }
    }

    // Rows ascend, so every cell read still holds its value from before the
    // fall: an exact one-row shift down with a four-cell average.
    for (int r = 2; r <= rows - 3; ++r)
        for (int c = 1; c <= columns - 2; ++c) {
            const int sum = dropletPlane[at(c, r)] + dropletPlane[at(c - 1, r)] + dropletPlane[at(c + 1, r)] +
                            dropletPlane[at(c, r + 1)];
            dropletPlane[at(c, r - 1)] = std::uint8_t(std::min(255, sum >> 2));
        }
}

} // namespace torvik
