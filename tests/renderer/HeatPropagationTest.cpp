#include "renderer/HeatPropagation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace torvik {
namespace {

// A small plane with helpers to poke and read cells by column and row.
struct HeatFixture {
    int width = 24;
    int height = 20;
    std::vector<std::uint8_t> heat = std::vector<std::uint8_t>(std::size_t(width * height), 0);
    std::vector<std::uint8_t> droplets = std::vector<std::uint8_t>(std::size_t(width * height), 0);
    Random random;

    std::uint8_t& at(int column, int row) { return heat[std::size_t(row * width + column)]; }

    void pass(HeatPassInputs inputs) { propagateHeat(heat, droplets, width, height, inputs, random); }

    int total() const
    {
        int sum = 0;
        for (std::uint8_t v : heat)
            sum += v;
        return sum;
    }
};

TEST(HeatPropagationTest, SingleHotCellMovingUp)
{
    HeatFixture f;
    f.at(10, 10) = 200;
    f.pass({10, 100, 0, false});

    EXPECT_EQ(f.at(10, 12), 50); // the hot cell was the lower neighbour of (10, 11)
    EXPECT_EQ(f.at(9, 11), 50);
    EXPECT_EQ(f.at(10, 11), 50);
    EXPECT_EQ(f.at(11, 11), 47); // its left neighbour had already cooled to 190
    EXPECT_EQ(f.at(10, 10), 0);  // overwritten as the target of row 9
    EXPECT_EQ(f.total(), 50 + 50 + 50 + 47);
}

TEST(HeatPropagationTest, EveryDirectionCarriesHeatOneCellItsWay)
{
    // One hot cell, no cooling: the hot cell's neighbourhood lands on its
    // target. Left and right visit rows upwards and average the lower
    // neighbour, which was already rewritten this pass, so their heat also
    // creeps up a few rows.
    struct Cell {
        int column;
        int row;
        int value;
    };
    struct Case {
        std::uint8_t direction;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {0, {{9, 11, 50}, {10, 11, 50}, {11, 11, 50}, {10, 12, 50}}},
        {1, {{8, 11, 50}, {9, 11, 50}, {10, 11, 50}, {9, 12, 50}}},
        {2, {{9, 9, 50}, {8, 10, 62}, {9, 10, 50}, {7, 11, 15}, {8, 11, 12}, {6, 12, 3}, {7, 12, 3}}},
        {3, {{9, 8, 50}, {8, 9, 50}, {9, 9, 50}, {10, 9, 50}}},
        {4, {{10, 8, 50}, {9, 9, 50}, {10, 9, 50}, {11, 9, 50}}},
        {5, {{11, 8, 50}, {10, 9, 50}, {11, 9, 50}, {12, 9, 50}}},
        {6, {{11, 9, 50}, {11, 10, 50}, {12, 10, 62}, {12, 11, 12}, {13, 11, 15}, {13, 12, 3}, {14, 12, 3}}},
        {7, {{10, 11, 50}, {11, 11, 50}, {12, 11, 50}, {11, 12, 50}}},
    };
    for (const Case& c : cases) {
        HeatFixture f;
        f.at(10, 10) = 200;
        f.pass({0, 0, c.direction, false});
        HeatFixture expected;
        for (const Cell& cell : c.cells)
            expected.at(cell.column, cell.row) = std::uint8_t(cell.value);
        EXPECT_EQ(f.heat, expected.heat) << "direction " << int(c.direction);
    }
}

TEST(HeatPropagationTest, RightwardHeatMovesOneColumnPerPassAlongItsRow)
{
    // Columns are visited from right to left, so a target is never a centre
    // again in the same pass; visited the other way the heat would run
    // across the whole row.
    HeatFixture f;
    f.at(3, 10) = 200;
    f.pass({0, 0, 6, false});
    EXPECT_EQ(f.at(4, 10), 50);
    EXPECT_EQ(f.at(5, 10), 62); // with (4, 9), which row 9 had just heated
    for (int column = 6; column < f.width; ++column)
        EXPECT_EQ(f.at(column, 10), 0) << column;
}

TEST(HeatPropagationTest, CoolingRules)
{
    // For direction up, row 1 is the last row visited and no cell targets
    // it, so a uniform row 1 keeps exactly its cooled values. The first draw
    // after seeding 0 is 38.
    struct Case {
        std::uint8_t oxygen;
        std::uint8_t turbulence;
        std::uint8_t value;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {0, 100, 90, 90},    // oxygen 0: a warm cell loses nothing
        {0, 100, 0, 0},      // and a cold one stays cold
        {10, 100, 11, 1},    // above oxygen: loses oxygen
        {10, 100, 10, 7},    // at most oxygen and below turbulence: loses 3
        {10, 100, 2, 0},     // never below 0
        {200, 50, 201, 1},   // above oxygen
        {200, 50, 120, 82},  // between turbulence and oxygen: loses 38 mod 51
        {200, 50, 51, 13},   // just above turbulence
        {200, 50, 50, 47},   // at turbulence: loses 3
        {200, 20, 120, 103}, // loses 38 mod 21
    };
    for (const Case& c : cases) {
        HeatFixture f;
        f.random.seed(0);
        for (int column = 0; column < f.width; ++column)
            f.at(column, 1) = c.value;
        f.pass({c.oxygen, c.turbulence, 0, false});
        for (int column = 1; column < f.width - 1; ++column)
            ASSERT_EQ(f.at(column, 1), c.expected)
                << "oxygen " << int(c.oxygen) << " turbulence " << int(c.turbulence) << " value " << int(c.value);
    }
}

TEST(HeatPropagationTest, DrawsExactlyOneNumberPerPass)
{
    HeatFixture f;
    Random reference;
    for (std::uint8_t direction : {std::uint8_t(0), std::uint8_t(5), std::uint8_t(9)}) {
        f.pass({10, 100, direction, false});
        reference.draw();
    }
    EXPECT_EQ(f.random.draw(), reference.draw());
}

TEST(HeatPropagationTest, DropsAboveTwentyReplaceTheHeat)
{
    HeatFixture f;
    f.at(5, 0) = 100; // row 0 is never visited, so only the drops act on it
    f.at(6, 0) = 100;
    f.droplets[5] = 20;
    f.droplets[6] = 21;
    f.pass({10, 100, 0, true});
    EXPECT_EQ(f.at(5, 0), 100);
    EXPECT_EQ(f.at(6, 0), 21);

    HeatFixture off;
    off.at(6, 0) = 100;
    off.droplets[6] = 200;
    off.pass({10, 100, 0, false});
    EXPECT_EQ(off.at(6, 0), 100);
}

TEST(HeatPropagationTest, ADirectionBeyondTheCompassMovesNothing)
{
    HeatFixture f;
    f.at(10, 10) = 200;
    const auto before = f.heat;
    f.pass({10, 100, 8, false});
    EXPECT_EQ(f.heat, before);
}

} // namespace
} // namespace torvik
