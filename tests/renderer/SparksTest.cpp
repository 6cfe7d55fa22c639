#include "renderer/Sparks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace torvik {
namespace {

// Planes of a columns by b + 1 rows and a list of sparks on them.
struct SparkField {
    int a = 20;
    int b = 60;
    std::vector<std::uint8_t> heat = std::vector<std::uint8_t>(std::size_t(20 * 61), 0);
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(std::size_t(20 * 61), 0);
    ParticleList sparks{};
    Random random;
    int sparkRise = 100;
    int offsetX = 0;
    int offsetY = 0;
    std::uint8_t chaos = 0;

    Particle& place(int i, int column, float row, float life, float initialLife)
    {
        Particle& s = sparks[std::size_t(i)];
        s = Particle{};
        s.column = s.originColumn = column;
        s.row = row;
        s.originRow = int(row);
        s.life = life;
        s.initialLife = initialLife;
        s.size = 0.5f;
        return s;
    }

    // One update of the first 10 × density sparks on a freshly cold plane.
    void update(std::uint8_t density = 1)
    {
        std::fill(heat.begin(), heat.end(), std::uint8_t(0));
        const HeatCanvas canvas{a, b, mask, heat, offsetX, offsetY};
        const SpawnArea area{a, b, mask, Transition{}, sparkRise};
        updateSparks(canvas, sparks, density, chaos, area, random);
    }

    std::uint8_t heatAt(int column, int row) const { return heat[std::size_t(row * a + column)]; }
    int hotCells() const
    {
        return int(std::count_if(heat.begin(), heat.end(), [](std::uint8_t v) { return v != 0; }));
    }
};

TEST(SparksTest, WithoutChaosASparkRisesStraightUp)
{
    SparkField field;
    field.place(3, 7, 10.0f, 40.0f, 80.0f);
    for (int update = 1; update <= 8; ++update) {
        field.update();
        const Particle& s = field.sparks[3];
        EXPECT_EQ(s.column, 7);
        EXPECT_FLOAT_EQ(s.row, 10.0f + 0.25f * float(update));
        EXPECT_FLOAT_EQ(s.life, 40.0f - 0.5f * float(update));
        EXPECT_EQ(field.heatAt(7, int(s.row)), sparkHeat);
        EXPECT_EQ(field.hotCells(), 1);
    }
}

TEST(SparksTest, ASparkOfLifeOneShowsTwiceAndIsBornAgainAtTheThirdUpdate)
{
    SparkField field;
    field.place(0, 5, 4.0f, 1.0f, 1.0f);
    field.update();
    EXPECT_EQ(field.heatAt(5, 4), sparkHeat);
    EXPECT_EQ(field.sparks[0].life, 0.5f);
    field.update();
    EXPECT_EQ(field.heatAt(5, 4), sparkHeat); // row 4.5
    EXPECT_EQ(field.sparks[0].life, 0.0f);

    // Now dead like the other nine active records: each is born again on
    // the mask (empty here: 20 attempts of two draws), and none is drawn.
    Random expected = field.random;
    for (int draw = 0; draw < 10 * 40; ++draw)
        expected.draw();
    field.update();
    EXPECT_EQ(field.hotCells(), 0);
    EXPECT_EQ(field.random, expected);
}

TEST(SparksTest, ABornSparkWaitsForItsNextUpdate)
{
    SparkField field;
    std::fill(field.mask.begin(), field.mask.end(), std::uint8_t(255));
    field.update(2); // all 20 dead: each is born on the mask
    EXPECT_EQ(field.hotCells(), 0);
    int alive = 0;
    for (int i = 0; i < 20; ++i)
        alive += field.sparks[std::size_t(i)].life > 0.0f ? 1 : 0;
    EXPECT_GT(alive, 15);
    EXPECT_EQ(field.sparks[20].life, 0.0f); // beyond the active part
}

TEST(SparksTest, ASparkAboveTheAreaIsNotPlottedButLivesOn)
{
    SparkField field;
    field.place(0, 5, float(field.b) - 0.25f, 10.0f, 20.0f);
    field.update();
    EXPECT_EQ(field.hotCells(), 0);
    EXPECT_FLOAT_EQ(field.sparks[0].row, float(field.b));
    EXPECT_FLOAT_EQ(field.sparks[0].life, 9.5f);
}

TEST(SparksTest, TheOffsetMovesThePlotNotTheSpark)
{
    SparkField field;
    field.offsetY = 30;
    field.place(0, 5, 10.0f, 10.0f, 20.0f);
    field.place(1, 8, 30.0f, 10.0f, 20.0f); // its plot lands above the area
    field.update();
    EXPECT_EQ(field.heatAt(5, 40), sparkHeat);
    EXPECT_EQ(field.hotCells(), 1);
    EXPECT_FLOAT_EQ(field.sparks[0].row, 10.25f);
    EXPECT_FLOAT_EQ(field.sparks[1].row, 30.25f);

    field.offsetY = 0;
    field.offsetX = -6; // left of the area
    field.update();
    EXPECT_EQ(field.heatAt(2, 30), sparkHeat); // the other one left of it
    EXPECT_EQ(field.hotCells(), 1);
}

TEST(SparksTest, NeighboursSwayInOppositeSenses)
{
    // sparkRise 1000 and 100 units of life left of 200: the sway amplitude
    // is 1000 / 5000 × (1000 − 100) = 180 columns, at an angle of
    // (0.25 + 10) × 255 / 300.
    SparkField field;
    field.b = 30;
    field.sparkRise = 1000;
    field.chaos = 255;
    field.place(0, 10, 0.0f, 100.0f, 200.0f);
    field.place(1, 10, 0.0f, 100.0f, 200.0f);
    field.update();
    EXPECT_EQ(field.sparks[1].column, 127);
    EXPECT_EQ(field.sparks[0].column, -107); // truncated toward zero
}

TEST(SparksTest, TheSwayFadesInOverTheFirstFiftyUnitsOfAge)
{
    SparkField field;
    field.b = 30;
    field.sparkRise = 1000;
    field.chaos = 255;
    field.place(1, 10, 0.0f, 100.0f, 100.0f); // age 0: no sway yet
    field.update();
    EXPECT_EQ(field.sparks[1].column, 10);
    field.place(1, 10, 0.0f, 100.0f, 125.0f); // age 25: half of 180
    field.update();
    EXPECT_EQ(field.sparks[1].column, 68); // 10 + 90 × sin(8.7125)
}

} // namespace
} // namespace torvik
