#include "renderer/FlameTongues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace torvik {
namespace {

// A heat plane with a mask that is full unless a test clears parts of it.
struct Canvas {
    int a;
    int b;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> heat;

    Canvas(int columns, int rows)
        : a(columns), b(rows), mask(std::size_t(columns * (rows + 1)), 1), heat(std::size_t(columns * (rows + 1)), 0)
    {
    }

    HeatCanvas view(int offsetX = 0, int offsetY = 0) { return {a, b, mask, heat, offsetX, offsetY}; }
    std::uint8_t& at(int column, int row) { return heat[std::size_t(row * a + column)]; }

    // The farthest column distance of any heated cell from a column.
    int reachFrom(int column) const
    {
        int reach = -1;
        for (std::size_t i = 0; i < heat.size(); ++i)
            if (heat[i] != 0)
                reach = std::max(reach, std::abs(int(i % std::size_t(a)) - column));
        return reach;
    }
};

TEST(DrawHeatDiscTest, RadiusOneOnAColdFullMask)
{
    Canvas canvas(9, 9);
    drawHeatDisc(canvas.view(), 1, 4, 4);
    // Rows from +2 down to −2, columns −2 to +2; −1 means never written.
    const int expected[5][5] = {
        {-1, 254, 254, 254, -1},   {254, 254, 190, 254, 254}, {254, 190, -1, 190, 254},
        {254, 254, 190, 254, 254}, {-1, 254, 254, 254, -1},
    };
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(canvas.at(4 + c - 2, 4 + 2 - r), expected[r][c] < 0 ? 0 : expected[r][c])
                << "offset " << c - 2 << "," << 2 - r;
    EXPECT_EQ(canvas.reachFrom(4), 2);
}

TEST(DrawHeatDiscTest, RadiusIsTakenModulo256)
{
    Canvas zero(600, 20);
    drawHeatDisc(zero.view(), 256, 300, 10);
    EXPECT_EQ(zero.reachFrom(300), -1);

    Canvas wrapped(600, 20), plain(600, 20);
    drawHeatDisc(wrapped.view(), 258, 300, 10);
    drawHeatDisc(plain.view(), 2, 300, 10);
    EXPECT_EQ(wrapped.heat, plain.heat);
}

TEST(DrawHeatDiscTest, ClippedToTheMaskBeforeTheOffset)
{
    Canvas canvas(20, 20);
    for (int row = 0; row <= 20; ++row)
        for (int column = 10; column < 20; ++column)
            canvas.mask[std::size_t(row * 20 + column)] = 0;
    // Radius 3 reaches 6 cells: columns 3 to 15 around column 9, of which
    // only the mask cells (up to column 9) are drawn, 3 columns right.
    drawHeatDisc(canvas.view(3, 0), 3, 9, 10);
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 20; ++column)
            if (canvas.at(column, row) != 0) {
                EXPECT_LE(column, 12);
                EXPECT_GE(column, 6);
            }
    EXPECT_EQ(canvas.at(6, 10), 254);  // the rim point (3, 10)
    EXPECT_EQ(canvas.at(12, 11), 148); // beside the centre: ring 1, 127 + 127 / 6
}

TEST(PlotHeatTest, PaintsOnlyCellsCoolerThanTheValuesDistanceFrom155)
{
    struct Case {
        int before;
        int v;
        int after;
    };
    const Case cases[] = {
        {40, 190, 40},  // |155 − 190| = 35: not above 40
        {40, 196, 196}, // 41
        {40, 127, 40},  // 28
        {0, 155, 0},    // a value of 155 never paints
        {98, 254, 254}, {99, 254, 99},
    };
    for (const Case& c : cases) {
        Canvas canvas(5, 5);
        canvas.at(2, 2) = std::uint8_t(c.before);
        plotHeat(2, 2, c.v, canvas.view());
        EXPECT_EQ(canvas.at(2, 2), c.after) << c.before << " painted with " << c.v;
    }
}

TEST(PlotHeatTest, BothTheCellAndItsTargetMustLieInTheArea)
{
    struct Case {
        int x;
        int y;
        int offsetX;
        int offsetY;
        bool written;
    };
    const Case cases[] = {
        {0, 0, 0, 0, true},  {4, 4, 0, 0, true},  {5, 0, 0, 0, false},  {0, 5, 0, 0, false},  {-1, 0, 1, 0, false},
        {4, 4, 1, 0, false}, {4, 4, 0, 1, false}, {3, 3, -3, -3, true}, {3, 3, -4, 0, false},
    };
    for (const Case& c : cases) {
        Canvas canvas(5, 5);
        plotHeat(c.x, c.y, 254, canvas.view(c.offsetX, c.offsetY));
        const bool written = std::any_of(canvas.heat.begin(), canvas.heat.end(), [](auto v) { return v != 0; });
        EXPECT_EQ(written, c.written) << c.x << "," << c.y << " offset " << c.offsetX << "," << c.offsetY;
        if (written) {
            EXPECT_EQ(canvas.at(c.x + c.offsetX, c.y + c.offsetY), 254);
        }
    }
}

// One living tongue at a birth cell, with a spawn area whose mask is empty
// so that dead tongues stay dead.
struct TongueFixture {
    Canvas canvas;
    ParticleList tongues{};
    std::vector<std::uint8_t> emptyMask;
    Random random;

    TongueFixture(int a, int b) : canvas(a, b), emptyMask(canvas.mask.size(), 0) {}

    Particle& place(int column, int row, float life, float size)
    {
        Particle& t = tongues[0];
        t.originColumn = t.column = column;
        t.originRow = row;
        t.row = float(row);
        t.life = t.initialLife = life;
        t.size = size;
        return t;
    }

    void update(TongueMotion motion)
    {
        const SpawnArea area{canvas.a, canvas.b, emptyMask, {}, 1};
        std::fill(canvas.heat.begin(), canvas.heat.end(), std::uint8_t(0));
        updateTongues(canvas.view(), tongues, 1, motion, area, random);
    }
};

TEST(UpdateTonguesTest, SpeckleSetsTheDiscSize)
{
    // a = 720 and speckle 100: sizes 0.5 to 0.995 give radii 28 to 56, and a
    // disc reaches twice its radius (its rings are traced in half cells).
    struct Case {
        std::uint8_t speckle;
        float size;
        int reach;
    };
    const Case cases[] = {{100, 0.5f, 56}, {100, 0.995f, 112}, {0, 0.995f, -1}};
    for (const Case& c : cases) {
        TongueFixture f(720, 140);
        f.place(360, 70, 5.0f, c.size);
        f.update({0, 0, c.speckle});
        EXPECT_EQ(f.canvas.reachFrom(360), c.reach) << int(c.speckle) << " " << c.size;
    }
}

TEST(UpdateTonguesTest, AmplitudeAndTurbulenceMoveTheTongue)
{
    struct Case {
        std::uint8_t turbulence;
        std::uint8_t amplitude;
        int column;
        int row;
    };
    // a = 1500: am equals the amplitude. Life 5 with turbulence 0 keeps the
    // angle at 0, so the tongue sits am columns right of its birth cell.
    const Case cases[] = {{100, 0, 700, 50}, {0, 100, 800, 50}, {0, 0, 700, 50}};
    for (const Case& c : cases) {
        TongueFixture f(1500, 100);
        f.place(700, 50, 5.0f, 0.6f);
        for (int update = 0; update < 3; ++update) {
            f.update({c.turbulence, c.amplitude, 50});
            EXPECT_EQ(f.tongues[0].column, c.column);
            EXPECT_EQ(f.tongues[0].row, float(c.row));
        }
    }
}

TEST(UpdateTonguesTest, ATongueBornWithLifeOneShrinksAway)
{
    TongueFixture f(40, 40);
    Particle& t = f.place(20, 20, 1.0f, 0.6f);
    int updates = 0;
    while (t.life > 0.0f && updates < 1000) {
        f.update({100, 100, 100});
        ++updates;
    }
    EXPECT_GE(updates, 50);
    EXPECT_LE(updates, 61); // 0.6 loses 0.01 an update
    EXPECT_EQ(t.life, 0.0f);
}

TEST(UpdateTonguesTest, LongLivedTonguesAge)
{
    struct Case {
        float life;
        float after;
    };
    const Case cases[] = {
        {5.0f, 5.0f - 0.0001f},
        {1000.0f, 1000.0f - 0.0001f}, // a step of about 0.000122
        {4096.0f, 4096.0f},           // below half a unit in the last place
    };
    for (const Case& c : cases) {
        TongueFixture f(40, 40);
        Particle& t = f.place(20, 20, c.life, 0.6f);
        f.update({100, 100, 100});
        EXPECT_EQ(t.life, c.after) << c.life;
        EXPECT_EQ(t.size, 0.6f);
    }
}

TEST(UpdateTonguesTest, ADeadTongueIsRespawnedWithoutDrawing)
{
    TongueFixture f(40, 40);
    std::fill(f.emptyMask.begin(), f.emptyMask.end(), std::uint8_t(1));
    f.place(20, 20, 0.0f, 0.9f);
    f.update({100, 100, 255});
    EXPECT_EQ(f.canvas.reachFrom(20), -1);
    EXPECT_NE(f.tongues[0].originColumn, 20); // born somewhere new (column drawn first)
}

// Following the subject, a living tongue whose birth cell is no longer on
// the spawn mask is born again as a dead one is; without it, or on the mask,
// it goes on drawing where it was born.
TEST(UpdateTonguesTest, FollowingTheSubjectATongueOffTheMaskIsBornAgainOnIt)
{
    enum class Mask { none, birthCell, elsewhere };
    struct Case {
        const char* name;
        bool follow;
        Mask mask;
        int column; // birth cell
        bool draws;
        bool sameBirthCell;
        bool alive;
    };
    const Case cases[] = {
        {"off, birth cell off the mask", false, Mask::elsewhere, 20, true, true, true},
        {"on, birth cell on the mask", true, Mask::birthCell, 20, true, true, true},
        {"on, birth cell off the mask", true, Mask::elsewhere, 20, false, false, true},
        {"on, empty mask", true, Mask::none, 20, false, false, false},
        // A record left from a wider plane than this one.
        {"on, birth cell past the plane", true, Mask::elsewhere, 500, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TongueFixture f(40, 40);
        auto setMask = [&](int column, int row) { f.emptyMask[std::size_t(row * f.canvas.a + column)] = 1; };
        if (c.mask == Mask::birthCell)
            setMask(20, 20);
        if (c.mask == Mask::elsewhere)
            for (int row = 1; row < 39; ++row)
                for (int column = 1; column < 15; ++column)
                    setMask(column, row);
        // Life 5, so that a tongue born again lives on (lifeRange 1 would
        // give it no life).
        Particle& t = f.place(c.column, 20, 5.0f, 0.9f);
        TongueMotion motion{0, 0, 100};
        motion.followSubject = c.follow;
        const SpawnArea area{f.canvas.a, f.canvas.b, f.emptyMask, {}, 1000};
        updateTongues(f.canvas.view(), f.tongues, 1, motion, area, f.random);
        const bool drew = std::any_of(f.canvas.heat.begin(), f.canvas.heat.end(), [](auto v) { return v != 0; });
        EXPECT_EQ(drew, c.draws);
        EXPECT_EQ(t.originColumn == c.column && t.originRow == 20, c.sameBirthCell);
        EXPECT_EQ(t.life > 0.0f, c.alive);
        if (!c.sameBirthCell && c.alive) {
            EXPECT_EQ(f.emptyMask[std::size_t(t.originRow * f.canvas.a + t.originColumn)], 1)
                << t.originColumn << "," << t.originRow;
        }
    }
}

} // namespace
} // namespace torvik
