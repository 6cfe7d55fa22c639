#include "renderer/Droplets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace torvik {
namespace {

struct DropField {
    int a;
    int b;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> drops;
    Random random;
    DropInputs inputs;

    DropField(int a, int b) : a(a), b(b), mask(std::size_t(a * (b + 1)), 0), drops(std::size_t(a * (b + 1)), 0) {}

    std::uint8_t& maskAt(int column, int row) { return mask[std::size_t(row * a + column)]; }
    std::uint8_t& dropAt(int column, int row) { return drops[std::size_t(row * a + column)]; }
    void update() { updateDroplets(a, b, mask, drops, inputs, random); }
};

// Replays the generator to see where the drops of one step land.
std::vector<std::pair<int, int>> dropCorners(Random random, int count, int a, int b, int fw, int fh)
{
    std::vector<std::pair<int, int>> corners;
    for (int drop = 0; drop < count; ++drop) {
        const int x0 = fw * (random.draw() % (a / fw));
        const int y0 = fh * (random.draw() % (b / fh));
        corners.emplace_back(x0, y0);
    }
    return corners;
}

TEST(DropletsTest, TwoDrawsPerDrop)
{
    struct Case {
        int a;
        std::uint8_t dropDensity;
        int count;
    };
    for (const Case& c : {Case{724, 0, 1}, Case{724, 255, 37}, Case{24, 255, 2}, Case{5000, 1, 2}}) {
        DropField field(c.a, 20);
        field.inputs.dropDensity = c.dropDensity;
        Random expected = field.random;
        for (int draw = 0; draw < 2 * c.count; ++draw)
            expected.draw();
        field.update();
        EXPECT_EQ(field.random, expected) << c.a << " " << int(c.dropDensity);
    }
}

TEST(DropletsTest, DropsSitOnAGridOfTheirSize)
{
    // a = 724 and dropSize 50: drops of 37 columns by 120 × 50 / 600 + 1 =
    // 11 rows, at multiples of 37 up to 37 × 18 and of 11 up to 11 × 9.
    DropField field(724, 120);
    std::fill(field.mask.begin(), field.mask.end(), std::uint8_t(90));
    field.inputs.dropSize = 50;
    field.inputs.dropDensity = 255;
    const auto corners = dropCorners(field.random, 37, 724, 120, 37, 11);
    ASSERT_EQ(corners.front(), std::make_pair(0, 99));
    for (const auto& [x0, y0] : corners) {
        EXPECT_EQ(x0 % 37, 0);
        EXPECT_LE(x0, 37 * 18);
        EXPECT_EQ(y0 % 11, 0);
        EXPECT_LE(y0, 11 * 9);
    }
    field.update();
    // Inside the first block the fall averages four cells of 90.
    EXPECT_EQ(field.dropAt(18, 104), 90);
    EXPECT_EQ(field.dropAt(1, 104), 90 / 4); // column 1 is never stamped, only fallen into
    EXPECT_EQ(field.dropAt(0, 104), 0);
}

// With the generator seeded 5, the one drop of a step on a 12-column area
// lands at column 6, row 3 (row 13 on 30 rows): the column is drawn first.
constexpr std::uint32_t interiorSeed = 5;

TEST(DropletsTest, ADropOfSizeZeroIsOneCellThatFallsAndSpreads)
{
    struct Case {
        std::uint8_t mask; // under the drop
        std::uint8_t drop; // already in the plane there
        int stamped;
    };
    const Case cases[] = {
        {255, 0, 200},   // limited to 200
        {150, 120, 150}, // the larger of the two
        {90, 120, 120},  // the drop stays
        {0, 120, 120},   // an empty mask changes nothing
    };
    for (const Case& c : cases) {
        DropField field(12, 10);
        field.random.seed(interiorSeed);
        ASSERT_EQ(dropCorners(field.random, 1, 12, 10, 1, 1).front(), std::make_pair(6, 3));
        field.maskAt(6, 3) = c.mask;
        field.dropAt(6, 3) = c.drop;
        field.update();
        // The cell falls a row, a quarter of it into each cell below it and
        // beside that, and one into the row under those.
        for (int row = 0; row <= 10; ++row)
            for (int column = 0; column < 12; ++column) {
                const bool reached = (row == 2 && column >= 5 && column <= 7) || (row == 1 && column == 6);
                EXPECT_EQ(field.dropAt(column, row), reached ? c.stamped >> 2 : 0)
                    << column << "," << row << " under a mask of " << int(c.mask);
            }
    }
}

TEST(DropletsTest, TheFallIsAnExactOneRowShiftWithAFourCellAverage)
{
    DropField field(8, 10);
    // Rows 1 to 6 are rewritten from the two rows above each; row 0 and the
    // top rows keep their values. The one new drop copies an empty mask.
    for (int row = 0; row <= 10; ++row)
        for (int column = 0; column < 8; ++column)
            field.dropAt(column, row) = std::uint8_t(10 * row + column);
    const auto before = field.drops;
    field.update();
    auto old = [&](int column, int row) { return int(before[std::size_t(row * 8 + column)]); };
    for (int row = 0; row <= 10; ++row) {
        for (int column = 0; column < 8; ++column) {
            int expected = old(column, row);
            if (row >= 1 && row <= 6 && column >= 1 && column <= 6)
                expected = (old(column, row + 1) + old(column - 1, row + 1) + old(column + 1, row + 1) +
                            old(column, row + 2)) >>
                           2;
            EXPECT_EQ(field.dropAt(column, row), expected) << column << "," << row;
        }
    }
}

TEST(DropletsTest, AnOffsetMovesTheDropAwayFromTheMaskItCopies)
{
    struct Case {
        int offsetX;
        int offsetY;
        int column; // where the fallen drop's cell shows, or -1 for nowhere
        int row;
    };
    for (const Case& c : {Case{0, 10, 6, 22}, Case{-3, 0, 3, 12}, Case{4, 0, -1, 0}, Case{0, 20, -1, 0}}) {
        DropField field(12, 30);
        field.random.seed(interiorSeed);
        field.maskAt(6, 13) = 180;
        field.inputs.offsetX = c.offsetX;
        field.inputs.offsetY = c.offsetY;
        field.update();
        const int hot = int(std::count_if(field.drops.begin(), field.drops.end(), [](auto v) { return v != 0; }));
        if (c.column < 0) {
            EXPECT_EQ(hot, 0) << "a target outside the area is skipped";
        } else {
            EXPECT_EQ(field.dropAt(c.column, c.row), 45);
            EXPECT_EQ(hot, 4);
        }
    }
}

} // namespace
} // namespace torvik
