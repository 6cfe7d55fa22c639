// The optimised stages against the plain ones: the same planes, records and
// generator after every stage, and the same frames from the whole renderer,
// over every direction, mask and transition, the extras, offsets and sizes
// down to a single pixel.

#include "renderer/FlameRenderer.h"
#include "renderer/optimised/Droplets.h"
#include "renderer/optimised/FlameCompositing.h"
#include "renderer/optimised/FlameTongues.h"
#include "renderer/optimised/Glow.h"
#include "renderer/optimised/HeatPropagation.h"
#include "renderer/optimised/MaskExtraction.h"
#include "renderer/optimised/Sparks.h"
#include "renderer/optimised/TransitionCutOut.h"
#include "renderer/optimised/VectorLevel.h"
#include "support/VectorLevels.h"

#include "support/TestPicture.h"

#include <gtest/gtest.h>

#include "renderer/Numbers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace torvik {
namespace {

// Planes of every texture: long cold and hot runs, values around every
// threshold, noise.
std::vector<std::uint8_t> texturedPlane(std::size_t cells, std::uint32_t seed)
{
    std::vector<std::uint8_t> plane(cells);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < cells; ++i) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t r = state >> 8;
        switch ((i / 37 + seed) % 4) {
        case 0:
            plane[i] = 0;
            break;
        case 1:
            plane[i] = std::uint8_t(r);
            break;
        case 2:
            plane[i] = std::uint8_t(r % 8 + (r >> 8) % 2 * 96); // near 0 to 7 and 96 to 103
            break;
        default:
            plane[i] = std::uint8_t(120 + r % 40); // around 127 and 155
            break;
        }
    }
    return plane;
}

// The test picture where it has room; noise, with transparent pixels
// among the rest, on the smallest frames.
std::vector<std::uint8_t> sourcePicture(int width, int height)
{
    if (width >= 16 && height >= 16)
        return testing::paintTestPicture(width, height);
    return texturedPlane(4 * std::size_t(width) * std::size_t(height), 77);
}

struct PlaneSize {
    int width;
    int height;
};

using testing::VectorLevels;

// Plane sizes of pictures from 1 × 1 up, odd ones and one wider than two
// vectors with a ragged end.
constexpr PlaneSize planeSizes[] = {{1, 1}, {2, 3}, {3, 3}, {5, 6}, {7, 12}, {17, 9}, {36, 20}, {53, 31}};

// The ways a pass may be given lanes: none, one, two taking turns either
// way round (the parts must not read what the other writes), and two at
// once.
struct ShareMode {
    const char* name;
    std::function<optimised::Share(optimised::Lanes&)> make;
};

const ShareMode shareModes[] = {
    {"unshared", [](optimised::Lanes&) { return optimised::Share{}; }},
    {"one lane", [](optimised::Lanes&) { return optimised::Share([](const auto& work) { work(0, 1); }); }},
    {"in turn",
     [](optimised::Lanes&) {
         return optimised::Share([](const auto& work) {
             work(0, 2);
             work(1, 2);
         });
     }},
    {"second part first",
     [](optimised::Lanes&) {
         return optimised::Share([](const auto& work) {
             work(1, 2);
             work(0, 2);
         });
     }},
    {"two lanes",
     [](optimised::Lanes& lanes) { return optimised::Share([&lanes](const auto& work) { lanes.run(work); }); }}};

TEST(OptimisedHeatPropagationTest, EveryDirectionMatchesThePlainPassHowEverItIsShared)
{
    optimised::Lanes lanes;
    VectorLevels levels;
    levels.forEach([&] {
        for (const ShareMode& mode : shareModes) {
            SCOPED_TRACE(mode.name);
            const optimised::Share share = mode.make(lanes);
            for (const PlaneSize size : planeSizes) {
                const std::size_t cells = std::size_t(size.width) * std::size_t(size.height);
                for (std::uint8_t direction = 0; direction <= 8; ++direction) {
                    for (const bool useDroplet : {false, true}) {
                        const HeatPassInputs inputs[] = {{10, 100, direction, useDroplet},
                                                         {0, 0, direction, useDroplet},
                                                         {255, 255, direction, useDroplet},
                                                         {99, 3, direction, useDroplet},
                                                         {5, 200, direction, useDroplet}};
                        for (const HeatPassInputs& input : inputs) {
                            std::vector<std::uint8_t> plain = texturedPlane(cells, direction + 7u * size.width);
                            std::vector<std::uint8_t> fast = plain;
                            const std::vector<std::uint8_t> drops = texturedPlane(cells, 99u + direction);
                            Random plainRandom;
                            Random fastRandom;
                            for (int pass = 0; pass < 3; ++pass) {
                                propagateHeat(plain, drops, size.width, size.height, input, plainRandom);
                                if (!share) {
                                    optimised::propagateHeat(fast, drops, size.width, size.height, input, fastRandom);
                                    continue;
                                }
                                optimised::paintHeatPass(fast, drops, size.width, size.height, input,
                                                         optimised::drawRandomCooling(input, fastRandom), share);
                            }
                            ASSERT_EQ(fast, plain)
                                << size.width << " x " << size.height << " direction " << int(direction) << " oxygen "
                                << int(input.oxygen) << " turbulence " << int(input.turbulence) << " drops "
                                << useDroplet;
                            ASSERT_EQ(fastRandom, plainRandom);
                        }
                    }
                }
            }
        }
    });
}

// A canvas over planes of a columns and b + 1 rows, like the renderer's.
struct CanvasPlanes {
    int a;
    int b;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> heat;

    CanvasPlanes(int a, int b, std::uint32_t seed)
        : a(a), b(b), mask(texturedPlane(std::size_t(a) * std::size_t(b + 1), seed)),
          heat(texturedPlane(std::size_t(a) * std::size_t(b + 1), seed + 1))
    {
    }

    HeatCanvas canvas(int offsetX, int offsetY) { return {a, b, mask, heat, offsetX, offsetY}; }
};

// One canvas and one seeded particle list, twice: a side for the plain
// stage and a side for the optimised one, alike to start with.
struct TwinParticles {
    CanvasPlanes plain;
    CanvasPlanes fast;
    SpawnArea plainArea;
    SpawnArea fastArea;
    ParticleList plainList{};
    ParticleList fastList{};
    Random plainRandom;
    Random fastRandom;

    TwinParticles(int a, int b, std::uint32_t seed, int lifeRange, std::uint8_t density)
        : plain(a, b, seed),
          fast(plain), plainArea{a, b, plain.mask, Transition{}, lifeRange}, fastArea{a, b, fast.mask, Transition{},
                                                                                      lifeRange}
    {
        seedParticles(plainList, density, plainArea, plainRandom);
        fastList = plainList;
        fastRandom = plainRandom;
    }
    // The areas look at the canvases' own masks.
    TwinParticles(const TwinParticles&) = delete;
    TwinParticles& operator=(const TwinParticles&) = delete;
};

TEST(OptimisedFlameTonguesTest, DiscsMatchThePlainDrawingAtTheEdgesAndWithOffsets)
{
    struct Case {
        int columns;
        int rows;
        int radius;
        int cx;
        int cy;
        int offsetX;
        int offsetY;
    };
    // Mostly a small plane that clips; on the wide one, whole runs longer
    // than a vector of any level.
    const Case cases[] = {{41, 31, 0, 20, 20, 0, 0},     {41, 31, 1, 20, 20, 0, 0},     {41, 31, 2, 0, 0, 0, 0},
                          {41, 31, 3, 39, 29, 0, 0},     {41, 31, 5, 20, 15, 3, -2},    {41, 31, 7, 2, 27, -5, 4},
                          {41, 31, 10, 21, 14, 0, 0},    {41, 31, 13, -4, 10, 0, 0},    {41, 31, 21, 20, 15, 40, 0},
                          {41, 31, 64, 20, 15, -7, -9},  {41, 31, 255, 20, 15, 1, 1},   {41, 31, 256, 20, 15, 0, 0},
                          {41, 31, 257, 38, 1, 0, 0},    {41, 31, -1, 20, 15, 0, 0},    {41, 31, 4, 100, 15, 0, 0},
                          {41, 31, 6, 20, -30, 0, 0},    {41, 31, 9, 17, 12, -40, -30}, {41, 31, 11, 35, 25, 2, 2},
                          {41, 31, 2, 20, 15, 200, 200}, {190, 90, 20, 90, 45, 0, 0},   {190, 90, 40, 95, 44, -3, 2},
                          {190, 90, 33, 60, 40, 5, -1}};
    VectorLevels levels;
    levels.forEach([&] {
        optimised::DiscStamps stamps;
        for (const Case& c : cases) {
            CanvasPlanes plain(c.columns, c.rows, 5);
            CanvasPlanes fast = plain;
            drawHeatDisc(plain.canvas(c.offsetX, c.offsetY), c.radius, c.cx, c.cy);
            optimised::drawHeatDisc(fast.canvas(c.offsetX, c.offsetY), stamps.forRadius(c.radius), c.cx, c.cy);
            EXPECT_EQ(fast.heat, plain.heat) << "radius " << c.radius << " at " << c.cx << ", " << c.cy;

            // Drawn in two bands of rows, as the two lanes do.
            CanvasPlanes banded = plain;
            banded.heat = CanvasPlanes(c.columns, c.rows, 5).heat;
            for (const optimised::RowBand band : {optimised::RowBand{0, 13}, optimised::RowBand{13, 1000}})
                optimised::drawHeatDisc(banded.canvas(c.offsetX, c.offsetY), stamps.forRadius(c.radius), c.cx, c.cy,
                                        band);
            EXPECT_EQ(banded.heat, plain.heat) << "banded, radius " << c.radius;
        }
    });
}

// Discs that cover the plane many times over pass by rows with nothing
// left to change; the count of what is left must stay exact through
// clipped discs, offsets and bands, or rows would be passed by too soon.
TEST(OptimisedFlameTonguesTest, CountedDiscsMatchThePlainDrawingAndKeepTheCountExact)
{
    struct Case {
        int columns; // open cells are kept per 64 columns, 64 pieces to a word
        int offsetX;
        int offsetY;
        optimised::RowBand band;
    };
    const Case cases[] = {{41, 0, 0, {}},          {41, 3, -2, {}}, {150, -5, 4, {0, 13}},
                          {150, 2, 1, {13, 1000}}, {41, 60, 0, {}}, {4200, -70, 1, {}}};
    optimised::DiscStamps stamps;
    VectorLevels levels;
    levels.forEach([&] {
        for (const Case& c : cases) {
            const int rows = 31;
            CanvasPlanes plain(c.columns, rows, 7);
            CanvasPlanes fast = plain;
            const HeatCanvas fastCanvas = fast.canvas(c.offsetX, c.offsetY);
            const int first = std::max(c.band.first, 0);
            const int end = std::min(c.band.end, rows);
            optimised::OpenCells open;
            open.count(fastCanvas, first - c.offsetY, end - c.offsetY);
            Random random;
            for (int disc = 0; disc < 300; ++disc) {
                const int radius = int(random.draw() % 12);
                const int cx = int(random.draw() % std::uint32_t(c.columns + 20)) - 10;
                const int cy = int(random.draw() % 51) - 10;
                drawHeatDisc(plain.canvas(c.offsetX, c.offsetY), radius, cx, cy);
                optimised::drawHeatDisc(fastCanvas, stamps.forRadius(radius), cx, cy, c.band, &open);
            }
            // Only the band's rows are drawn on the fast side.
            for (int row = first; row < end; ++row)
                for (int column = 0; column < c.columns; ++column) {
                    const std::size_t cell = std::size_t(row) * std::size_t(c.columns) + std::size_t(column);
                    ASSERT_EQ(fast.heat[cell], plain.heat[cell]) << "row " << row << ", column " << column;
                }
            optimised::OpenCells recount;
            recount.count(fastCanvas, first - c.offsetY, end - c.offsetY);
            EXPECT_EQ(open.total(), recount.total()) << c.columns << ": " << c.offsetX << ", " << c.offsetY;
            for (int row = 0; row < rows; ++row)
                EXPECT_EQ(open.inRow(row), recount.inRow(row)) << "row " << row;
        }
    });
}

// Discs sorted into bands of rows and drawn a band at a time, on one lane
// and on two taking bands as they come: every band must hold every disc
// that reaches it, in order, whatever the band height, offset and count.
TEST(OptimisedFlameTonguesTest, DiscsDrawnBandByBandMatchThePlainDrawing)
{
    struct Case {
        int bandRows;
        int discs; // 300 cover the plane many times over and are counted
        int offsetX;
        int offsetY;
    };
    const Case cases[] = {{1, 300, 0, 0}, {3, 300, 3, -2}, {7, 300, -5, 4}, {64, 300, 2, 1},
                          {1, 6, 0, 0},   {4, 6, -3, 9},   {13, 6, 2, -1},  {200, 6, 0, 0}};
    VectorLevels levels;
    levels.forEach([&] {
        for (const bool oneLane : {true, false}) {
            optimised::Lanes lanes;
            if (oneLane)
                lanes.useOneLane();
            for (const Case& c : cases) {
                const int columns = 150;
                const int rows = 31;
                CanvasPlanes plain(columns, rows, 3);
                CanvasPlanes fast = plain;
                const HeatCanvas fastCanvas = fast.canvas(c.offsetX, c.offsetY);
                optimised::DiscStamps stamps;
                std::vector<optimised::DiscStamps::Placed> placed;
                Random random;
                for (int disc = 0; disc < c.discs; ++disc) {
                    const int radius = int(random.draw() % 12);
                    const int cx = int(random.draw() % std::uint32_t(columns + 20)) - 10;
                    const int cy = int(random.draw() % 51) - 10;
                    drawHeatDisc(plain.canvas(c.offsetX, c.offsetY), radius, cx, cy);
                    placed.push_back({&stamps.forRadius(radius), cx, cy});
                }
                optimised::DiscBands bands;
                bands.sort(fastCanvas, placed, c.bandRows);
                EXPECT_EQ(bands.counting(), c.discs == 300);
                std::atomic<int> nextBand{0};
                lanes.run([&](int lane, int) {
                    optimised::drawDiscBands(fastCanvas, placed, bands, nextBand, stamps.open[std::size_t(lane)]);
                });
                EXPECT_EQ(fast.heat, plain.heat)
                    << "bands of " << c.bandRows << ", " << c.discs << " discs, one lane " << oneLane;
            }
        }
    });
}

TEST(OptimisedFlameTonguesTest, UpdatesMatchOnOneLaneAndOnTwo)
{
    for (const bool oneLane : {false, true}) {
        TwinParticles twin(61, 44, 11, 100, 200);
        auto& [plain, fast, plainArea, fastArea, plainTongues, fastTongues, plainRandom, fastRandom] = twin;
        optimised::DiscStamps stamps;
        optimised::Lanes lanes;
        if (oneLane)
            lanes.useOneLane();
        const TongueMotion motion{100, 200, 60};
        for (int update = 0; update < 4; ++update) {
            updateTongues(plain.canvas(2, -1), plainTongues, 200, motion, plainArea, plainRandom);
            optimised::updateTongues(fast.canvas(2, -1), fastTongues, 200, motion, fastArea, fastRandom, stamps, lanes);
            ASSERT_EQ(fast.heat, plain.heat) << "update " << update;
            ASSERT_EQ(fastRandom, plainRandom);
            for (std::size_t i = 0; i < plainTongues.size(); ++i)
                ASSERT_EQ(fastTongues[i].row, plainTongues[i].row) << i;
        }
    }
}

// The first record whose bits differ, or -1.
int firstDifferentRecord(const ParticleList& a, const ParticleList& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(Particle)) != 0)
            return int(i);
    return -1;
}

// Sparks of every kind the table must get right or hand on to the library:
// sums that are not whole quarters, sums below and far beyond the table,
// sways that leave the int range or are NaN, records dead as -0, and records
// past the ones in use holding junk that must stay as it is.
void stirSparks(ParticleList& sparks, int count)
{
    for (int i = 0; i < count; ++i) {
        Particle& s = sparks[std::size_t(i)];
        if (s.life == 0.0f)
            continue;
        switch (i % 23) {
        case 1:
            s.row += 0.1f; // a sum between quarters
            break;
        case 5:
            s.column = -4000 - i; // far left: negative sums, below the table
            break;
        case 8:
            s.column = -3 - i % 5; // just left of the plane: negative sums within it
            break;
        case 11:
            s.column = 3000000 + i; // far beyond the table
            break;
        case 14:
            s.life = 1.0e12f; // a sway far outside the int range
            s.initialLife = 2.0e12f;
            break;
        case 17:
            s.life = std::numeric_limits<float>::quiet_NaN(); // a NaN sway lands on column 0
            break;
        case 20:
            s.life = -0.0f; // dead, and born again
            break;
        default:
            break;
        }
    }
    for (std::size_t i = std::size_t(count); i < sparks.size(); ++i) {
        sparks[i].row = std::numeric_limits<float>::quiet_NaN();
        sparks[i].column = std::numeric_limits<std::int32_t>::min();
        sparks[i].life = 7.25f;
    }
}

TEST(OptimisedSparksTest, UpdatesMatchIncludingBirthsAndOffsets)
{
    for (const int offset : {0, 3, -60}) {
        TwinParticles twin(45, 40, 21, 30, 255);
        auto& [plain, fast, plainArea, fastArea, plainSparks, fastSparks, plainRandom, fastRandom] = twin;
        for (int update = 0; update < 80; ++update) {
            updateSparks(plain.canvas(offset, -offset), plainSparks, 255, 120, plainArea, plainRandom);
            optimised::updateSparks(fast.canvas(offset, -offset), fastSparks, 255, 120, fastArea, fastRandom);
        }
        EXPECT_EQ(fast.heat, plain.heat) << offset;
        EXPECT_EQ(fastRandom, plainRandom);
        EXPECT_EQ(firstDifferentRecord(fastSparks, plainSparks), -1) << offset;
    }
}

// Four lanes at the SSE2 level, eight from AVX2 on: both give the same bytes.
TEST(OptimisedSparksTest, BothKernelsMatchThePlainUpdateOverChaosHeightsAndOddRecords)
{
    struct Case {
        int a;
        int b;
        int sparkRise;
        std::uint8_t chaos;
        std::uint8_t density;
        int offsetX;
        int offsetY;
    };
    const Case cases[] = {
        {45, 40, 30, 120, 255, 0, 0},
        {45, 40, 30, 0, 255, 3, -3},
        {45, 40, 30, 1, 200, -60, 60},
        {45, 40, 30, 255, 255, 0, 0},
        {12, 2, 5, 77, 13, 1, 0},                           // two rows, 130 sparks: a group half in use
        {37, 23, 200, 255, 7, -2, 5},                       // odd sizes, a great rise, 70 sparks
        {1924, 1085, 2170, 50, 255, 0, 0},                  // a 1080p plane at spark height 200
        {60, 1085, 2700, 255, 255, 0, -1084},               // the greatest rise, sways far wider than the plane
        {50, 30, 40, 90, 255, 2147483647, -2147483647 - 1}, // offsets at the ends of int
        {40, 30, 200000, 33, 255, 0, 0},                    // sways of millions of columns: beyond any table
    };
    VectorLevels levels;
    for (const Case& c : cases)
        levels.forEach([&] {
            CanvasPlanes plain(c.a, c.b, 31);
            CanvasPlanes fast = plain;
            const SpawnArea plainArea{c.a, c.b, plain.mask, Transition{}, c.sparkRise};
            const SpawnArea fastArea{c.a, c.b, fast.mask, Transition{}, c.sparkRise};
            ParticleList plainSparks{};
            Random plainRandom;
            seedParticles(plainSparks, c.density, plainArea, plainRandom);
            // Let them climb a while, then stir in the odd ones.
            for (int update = 0; update < 40; ++update)
                updateSparks(plain.canvas(c.offsetX, c.offsetY), plainSparks, c.density, c.chaos, plainArea,
                             plainRandom);
            stirSparks(plainSparks, activeParticles(c.density));
            ParticleList fastSparks = plainSparks;
            Random fastRandom = plainRandom;
            fast.heat = plain.heat;
            const std::string where =
                std::to_string(c.a) + " x " + std::to_string(c.b) + " chaos " + std::to_string(c.chaos);
            optimised::SparkPlots plots;
            for (int update = 0; update < 60; ++update) {
                updateSparks(plain.canvas(c.offsetX, c.offsetY), plainSparks, c.density, c.chaos, plainArea,
                             plainRandom);
                plots.clear();
                optimised::moveSparks(fast.canvas(c.offsetX, c.offsetY), fastSparks, c.density, c.chaos, fastArea,
                                      fastRandom, plots);
                optimised::plotSparks(fast.heat, plots);
                ASSERT_EQ(firstDifferentRecord(fastSparks, plainSparks), -1) << where << " update " << update;
                ASSERT_EQ(fastRandom, plainRandom) << where << " update " << update;
                ASSERT_EQ(fast.heat, plain.heat) << where << " update " << update;
            }
        });
}

TEST(OptimisedSparksTest, TablesOfManyHeightsAndChaosTakingTurnsStayExact)
{
    // More plane heights and chaos values than the kept tables, one update
    // of each in turn, so that tables are evicted and made again.
    struct Field {
        CanvasPlanes plain;
        CanvasPlanes fast;
        ParticleList plainSparks{};
        ParticleList fastSparks{};
        Random plainRandom;
        Random fastRandom;
        std::uint8_t chaos;
    };
    std::vector<std::unique_ptr<Field>> fields;
    for (int f = 0; f < 7; ++f) {
        const int b = 20 + 7 * f;
        auto field = std::make_unique<Field>(Field{CanvasPlanes(30, b, 40 + f),
                                                   CanvasPlanes(30, b, 40 + f),
                                                   {},
                                                   {},
                                                   Random{},
                                                   Random{},
                                                   std::uint8_t(f % 3 == 0 ? 9 : 30 * f)});
        const SpawnArea area{30, b, field->plain.mask, Transition{}, 3 * b};
        seedParticles(field->plainSparks, 40, area, field->plainRandom);
        field->fastSparks = field->plainSparks;
        field->fastRandom = field->plainRandom;
        fields.push_back(std::move(field));
    }
    for (int round = 0; round < 30; ++round)
        for (std::size_t f = 0; f < fields.size(); ++f) {
            Field& field = *fields[f];
            const int b = field.plain.b;
            updateSparks(field.plain.canvas(0, 0), field.plainSparks, 40, field.chaos,
                         {30, b, field.plain.mask, Transition{}, 3 * b}, field.plainRandom);
            optimised::updateSparks(field.fast.canvas(0, 0), field.fastSparks, 40, field.chaos,
                                    {30, b, field.fast.mask, Transition{}, 3 * b}, field.fastRandom);
            ASSERT_EQ(firstDifferentRecord(field.fastSparks, field.plainSparks), -1)
                << "field " << f << " round " << round;
            ASSERT_EQ(field.fast.heat, field.plain.heat) << "field " << f << " round " << round;
        }
}

TEST(OptimisedSparksTest, MovingListsCellsAfterWhatIsListedAndLeavesTheHeatAlone)
{
    TwinParticles twin(45, 40, 21, 30, 255);
    auto& [plain, fast, plainArea, fastArea, plainSparks, fastSparks, plainRandom, fastRandom] = twin;
    const std::vector<std::uint8_t> heatBefore = fast.heat;

    optimised::SparkPlots plots{7, 11};
    optimised::moveSparks(fast.canvas(0, 0), fastSparks, 255, 120, fastArea, fastRandom, plots);
    EXPECT_EQ(fast.heat, heatBefore);
    ASSERT_GT(plots.size(), 2u);
    EXPECT_EQ(plots[0], 7u);
    EXPECT_EQ(plots[1], 11u);

    updateSparks(plain.canvas(0, 0), plainSparks, 255, 120, plainArea, plainRandom);
    optimised::plotSparks(fast.heat, std::span<const std::uint32_t>(plots).subspan(2));
    EXPECT_EQ(fast.heat, plain.heat);
    EXPECT_EQ(firstDifferentRecord(fastSparks, plainSparks), -1);
    EXPECT_EQ(fastRandom, plainRandom);
}

TEST(OptimisedDropletsTest, StepsMatchWithOffsetsAndSizes)
{
    struct Case {
        int a;
        int b;
        DropInputs inputs;
    };
    // The widest has whole vectors of every level and a ragged end.
    const Case cases[] = {{5, 5, {50, 50, 0, 0}},      {7, 11, {0, 255, 0, 0}},    {40, 33, {50, 50, 0, 0}},
                          {40, 33, {255, 255, 3, -2}}, {61, 24, {30, 200, -7, 5}}, {61, 24, {10, 0, 70, 0}},
                          {213, 17, {60, 255, 1, 1}}};
    VectorLevels levels;
    levels.forEach([&] {
        for (const Case& c : cases) {
            const std::vector<std::uint8_t> mask = texturedPlane(std::size_t(c.a) * std::size_t(c.b + 1), 3);
            std::vector<std::uint8_t> plain = texturedPlane(mask.size(), 4);
            std::vector<std::uint8_t> fast = plain;
            Random plainRandom;
            Random fastRandom;
            for (int step = 0; step < 5; ++step) {
                updateDroplets(c.a, c.b, mask, plain, c.inputs, plainRandom);
                optimised::updateDroplets(c.a, c.b, mask, fast, c.inputs, fastRandom);
            }
            EXPECT_EQ(fast, plain) << c.a << " x " << c.b << " offset " << c.inputs.offsetX;
            EXPECT_EQ(fastRandom, plainRandom);
        }
    });
}

TEST(OptimisedMaskExtractionTest, BrightnessAndEdgesMatch)
{
    struct Case {
        int width;
        int height;
        MaskInputs inputs;
    };
    const Transition page{true, effectPage, 3, 90.0f};
    const Transition gate{true, effectGate, 0, 140.0f};
    // Widths whose sampled part (all but two columns) falls around the
    // 16- and 64-pixel steps of the kernels.
    const Case cases[] = {{1, 1, {}},
                          {3, 7, {}},
                          {3, 7, {true, false, {}}},
                          {17, 5, {}},
                          {19, 6, {true, false, {}}},
                          {21, 9, {false, true, {}}},
                          {21, 9, {true, true, {}}},
                          {35, 4, {false, true, {}}},
                          {66, 5, {}},
                          {67, 13, {}},
                          {67, 13, {true, false, {}}},
                          {131, 6, {true, true, {}}},
                          {40, 30, {false, false, page}},
                          {40, 30, {true, false, gate}}};
    VectorLevels levels;
    levels.forEach([&] {
        for (const Case& c : cases) {
            for (const bool oneLane : {false, true}) {
                std::vector<std::uint8_t> source = sourcePicture(c.width, c.height);
                // Transparent pixels of every brightness.
                for (std::size_t pixel = 0; pixel < source.size(); pixel += 4 * 5)
                    source[pixel + 3] = 0;
                std::vector<std::uint8_t> plain =
                    texturedPlane(std::size_t(c.width + 4) * std::size_t(c.height + 5), std::uint32_t(c.width));
                std::vector<std::uint8_t> fast = plain;
                optimised::Lanes lanes;
                if (oneLane)
                    lanes.useOneLane();
                extractMask(source, c.width, c.height, plain, c.inputs);
                optimised::extractMask(source, c.width, c.height, fast, c.inputs, lanes);
                EXPECT_EQ(fast, plain) << c.width << " x " << c.height << " invert " << c.inputs.invert
                                       << " alpha channel " << c.inputs.useAlphaChannel;
            }
        }
    });
}

TEST(OptimisedMaskExtractionTest, ContoursMatch)
{
    struct Size {
        int width;
        int height;
    };
    // Plane widths (the picture's + 4) around the 16-cell step, and heights
    // that split unevenly between the lanes.
    const Size sizes[] = {{1, 1}, {2, 2}, {11, 4}, {13, 5}, {14, 7}, {29, 6}, {45, 9}, {60, 12}};
    for (const Size size : sizes) {
        const std::size_t cells = std::size_t(size.width + 4) * std::size_t(size.height + 5);
        // Solid regions with ragged edges, and planes of 0, 1 and 2 only,
        // where the 1s that thinning clears and the regions meet.
        std::vector<std::vector<std::uint8_t>> planes = {texturedPlane(cells, 3), texturedPlane(cells, 4),
                                                         std::vector<std::uint8_t>(cells, 200)};
        std::vector<std::uint8_t> small = texturedPlane(cells, 5);
        for (std::uint8_t& cell : small)
            cell %= 3;
        planes.push_back(small);
        for (const std::vector<std::uint8_t>& plane : planes) {
            for (const bool oneLane : {false, true}) {
                std::vector<std::uint8_t> plain = plane;
                std::vector<std::uint8_t> fast = plane;
                optimised::Lanes lanes;
                if (oneLane)
                    lanes.useOneLane();
                extractContour(plain, size.width, size.height);
                optimised::extractContour(fast, size.width, size.height, lanes);
                ASSERT_EQ(fast, plain) << size.width << " x " << size.height << " one lane " << oneLane;
            }
        }
    }
}

TEST(OptimisedFlameCompositingTest, MatchesOverClearedAndPaintedFrames)
{
    ColorTable colorTable{};
    ColorTable ramp{};
    FilterParameters parameters = defaultParameters();
    buildColorTable(parameters, ramp, colorTable);
    struct Case {
        int width;
        int height;
        int rowStride;
    };
    // Widths around the 16- and 64-cell steps of the kernels, odd strides.
    const Case sizes[] = {{1, 1, 1},   {3, 7, 3},    {15, 4, 15}, {17, 5, 21}, {19, 6, 23},
                          {33, 3, 33}, {40, 17, 40}, {64, 3, 67}, {65, 4, 65}, {130, 3, 131}};
    optimised::Lanes twoLanes;
    optimised::Lanes oneLaneOnly;
    oneLaneOnly.useOneLane();
    VectorLevels levels;
    levels.forEach([&] {
        for (const Case& size : sizes) {
            const std::size_t cells = std::size_t(size.width + 4) * std::size_t(size.height + 5);
            const std::vector<std::uint8_t> heat = texturedPlane(cells, 8);
            const std::vector<std::uint8_t> mask = texturedPlane(cells, 9);
            const std::size_t frameBytes = 4 * std::size_t(size.rowStride) * std::size_t(size.height);
            for (std::uint8_t maskType = 0; maskType < 5; ++maskType) {
                for (const std::uint8_t alpha : {0, 90, 255}) {
                    for (const bool useGlow : {false, true}) {
                        for (const bool oneLane : {false, true}) {
                            const CompositeInputs inputs{maskType, alpha, useGlow};
                            optimised::Lanes& lanes = oneLane ? oneLaneOnly : twoLanes;
                            const std::string name = std::to_string(size.width) + " x " + std::to_string(size.height) +
                                                     " mask type " + std::to_string(maskType) + " alpha " +
                                                     std::to_string(alpha);
                            // A painted frame with transparent pixels among opaque ones.
                            std::vector<std::uint8_t> plain = texturedPlane(frameBytes, 10);
                            std::vector<std::uint8_t> fast = plain;
                            composeFlames(plain, size.width, size.height, size.rowStride, heat, mask, colorTable,
                                          inputs);
                            optimised::composeFlames(fast, size.width, size.height, size.rowStride, heat, mask,
                                                     colorTable, inputs, false, lanes);
                            ASSERT_EQ(fast, plain) << "painted, " << name;
                            // A cleared one, which the optimised stage clears itself.
                            std::vector<std::uint8_t> cleared(frameBytes, 0);
                            std::vector<std::uint8_t> dirty(frameBytes, 0xA5);
                            composeFlames(cleared, size.width, size.height, size.rowStride, heat, mask, colorTable,
                                          inputs);
                            optimised::composeFlames(dirty, size.width, size.height, size.rowStride, heat, mask,
                                                     colorTable, inputs, true, lanes);
                            ASSERT_EQ(dirty, cleared) << "cleared, " << name;
                        }
                    }
                }
            }
        }
    });
}

// The flame layer laid over a picture as it is composed gives the plain
// stage's bytes wherever the host's frame starts in memory (anywhere in a
// cache line, or not even on a pixel boundary, as vector kernels that work
// a line at a time would have to mind), and touches no byte outside the
// frame. The picture is opaque in runs, with translucent and transparent
// pixels in every third row, so that every way of laying over is taken.
TEST(OptimisedFlameCompositingTest, LaidOverAPictureMatchesWhereverTheFrameStarts)
{
    ColorTable colorTable{};
    ColorTable ramp{};
    buildColorTable(defaultParameters(), ramp, colorTable);
    struct Case {
        int width;
        int height;
        int rowStride;
        std::size_t offset; // bytes from a cache line boundary to the frame
    };
    const Case cases[] = {
        {1, 3, 1, 0},      {15, 4, 15, 4},    {17, 5, 17, 60},    {33, 3, 35, 0},   {47, 6, 47, 36},
        {64, 4, 64, 0},    {64, 4, 64, 4},    {64, 4, -64, 32},   {65, 5, -67, 12}, {100, 3, 100, 2},
        {130, 4, -130, 1}, {131, 6, 131, 28}, {200, 3, -200, 40},
    };
    constexpr std::size_t guard = 128;
    constexpr std::uint8_t guardByte = 0x5C;
    optimised::Lanes twoLanes;
    optimised::Lanes oneLaneOnly;
    oneLaneOnly.useOneLane();
    VectorLevels levels;
    levels.forEach([&] {
        for (const Case& c : cases) {
            const std::size_t cells = std::size_t(c.width + 4) * std::size_t(c.height + 5);
            const std::vector<std::uint8_t> heat = texturedPlane(cells, 8);
            const std::vector<std::uint8_t> mask = texturedPlane(cells, 9);
            const std::size_t frameBytes = 4 * std::size_t(std::abs(c.rowStride)) * std::size_t(c.height);
            std::vector<std::uint8_t> picture = texturedPlane(frameBytes, 11);
            for (std::size_t i = 3; i < frameBytes; i += 4) {
                const std::size_t row = i / (4 * std::size_t(std::abs(c.rowStride)));
                picture[i] = row % 3 != 0 ? 255 : picture[i] < 128 ? 255 : picture[i] % 3 == 0 ? 0 : picture[i];
            }
            for (std::uint8_t maskType = 0; maskType < 5; ++maskType) {
                for (const bool oneLane : {false, true}) {
                    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " stride " +
                                 std::to_string(c.rowStride) + " at " + std::to_string(c.offset) + ", mask type " +
                                 std::to_string(maskType) + (oneLane ? ", one lane" : ", two lanes"));
                    const CompositeInputs inputs{maskType, 90, false, picture};
                    std::vector<std::uint8_t> expected(frameBytes, 0);
                    composeFlames(expected, c.width, c.height, c.rowStride, heat, mask, colorTable, inputs);

                    // A frame at the offset from a line boundary, between
                    // guard bytes.
                    std::vector<std::uint8_t> memory(frameBytes + 2 * guard + 64, guardByte);
                    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(memory.data() + guard) % 64;
                    const std::size_t start = guard + (64 - misalignment) % 64 + c.offset;
                    std::fill_n(memory.begin() + std::ptrdiff_t(start), frameBytes, std::uint8_t(0xA5));
                    const std::span<std::uint8_t> frame(memory.data() + start, frameBytes);
                    optimised::composeFlames(frame, c.width, c.height, c.rowStride, heat, mask, colorTable, inputs,
                                             true, oneLane ? oneLaneOnly : twoLanes);
                    ASSERT_TRUE(std::equal(frame.begin(), frame.end(), expected.begin()));
                    ASSERT_TRUE(std::all_of(memory.begin(), memory.begin() + std::ptrdiff_t(start),
                                            [&](std::uint8_t b) { return b == guardByte; }));
                    ASSERT_TRUE(std::all_of(memory.begin() + std::ptrdiff_t(start + frameBytes), memory.end(),
                                            [&](std::uint8_t b) { return b == guardByte; }));
                }
            }
        }
    });
}

TEST(OptimisedTransitionCutOutTest, MatchesForEveryCut)
{
    struct Size {
        int width;
        int height;
        int rowStride;
    };
    // Odd widths and strides; the padding past the picture must stay as it was.
    const Size sizes[] = {{1, 1, 1}, {3, 7, 5}, {17, 5, 17}, {33, 9, 35}, {40, 30, 41}};
    optimised::Lanes twoLanes;
    optimised::Lanes oneLaneOnly;
    oneLaneOnly.useOneLane();
    for (const Size size : sizes) {
        const std::size_t frameBytes = 4 * std::size_t(size.rowStride) * std::size_t(size.height);
        const std::vector<std::uint8_t> source = texturedPlane(frameBytes, 21);
        // Blend, Page, Gate, Hole and an unknown type; the directions past 7
        // are unknown too.
        for (int type = 0; type < 5; ++type) {
            for (int direction = 0; direction < 9; ++direction) {
                // The round cuts have no direction.
                if ((type == effectGate || type == effectHole) && direction > 0)
                    continue;
                for (const std::uint8_t phase : {0, 1, 77, 128, 200, 254, 255}) {
                    for (const bool useAlphaChannel : {false, true}) {
                        for (const bool oneLane : {false, true}) {
                            const Transition transition{true, type, direction, float(phase)};
                            std::vector<std::uint8_t> plain(frameBytes, 0xEE);
                            std::vector<std::uint8_t> fast(frameBytes, 0xEE);
                            optimised::Lanes& lanes = oneLane ? oneLaneOnly : twoLanes;
                            const bool plainGoesOn = cutOutDestination(plain, source, size.width, size.height,
                                                                       size.rowStride, transition, useAlphaChannel);
                            const bool fastGoesOn =
                                optimised::cutOutDestination(fast, source, size.width, size.height, size.rowStride,
                                                             transition, useAlphaChannel, lanes);
                            ASSERT_EQ(fastGoesOn, plainGoesOn);
                            ASSERT_EQ(fast, plain)
                                << size.width << " x " << size.height << " type " << type << " direction " << direction
                                << " phase " << int(phase) << " alpha channel " << useAlphaChannel;
                        }
                    }
                }
            }
        }
    }
}

TEST(OptimisedGlowTest, MatchesForEveryBlockSizeKind)
{
    struct Case {
        int width;
        int height;
        int rowStride;
        GlowInputs inputs;
    };
    const Case cases[] = {{1, 1, 1, {0, 200, 0x00FFFF}},      {3, 7, 5, {1, 255, 0x3080FF}},
                          {41, 23, 41, {0, 90, 0xFFFFFF}},    {41, 23, 44, {5, 200, 0x102030}},
                          {97, 61, 97, {30, 127, 0x00FF00}},  {97, 61, 97, {254, 255, 0xFF0000}},
                          {97, 61, 100, {255, 40, 0x0000FF}}, {300, 20, 300, {3, 0, 0x00FFFF}}};
    VectorLevels levels;
    levels.forEach([&] {
        for (const Case& c : cases) {
            const std::vector<std::uint8_t> heat =
                texturedPlane(std::size_t(c.width + 4) * std::size_t(c.height + 5), std::uint32_t(c.width));
            std::vector<std::uint8_t> plain =
                texturedPlane(4 * std::size_t(c.rowStride) * std::size_t(c.height), std::uint32_t(c.height));
            std::vector<std::uint8_t> fast = plain;
            optimised::Lanes lanes;
            EXPECT_TRUE(renderGlow(plain, c.width, c.height, c.rowStride, heat, c.inputs));
            EXPECT_TRUE(optimised::renderGlow(fast, c.width, c.height, c.rowStride, heat, c.inputs, lanes));
            EXPECT_EQ(fast, plain) << c.width << " x " << c.height << " glow size " << int(c.inputs.glowSize);
        }
    });
}

// Two renderers over the same frames, one on the plain path.
class PathPair {
  public:
    PathPair(int width, int height, LaneUse laneUse)
    {
        plain->path = RenderPath::reference;
        fast->laneUse = laneUse;
        resize(width, height);
    }

    // New planes for another frame size, as the execute path makes them:
    // the fire burns in afresh.
    void resize(int newWidth, int newHeight)
    {
        width = newWidth;
        height = newHeight;
        source = sourcePicture(width, height);
        plainFrame.assign(source.size(), 0x33);
        fastFrame.assign(source.size(), 0x77);
        for (FlameRenderer* renderer : {plain.get(), fast.get()}) {
            EXPECT_TRUE(renderer->buffers.reallocate(width, height));
            renderer->buffers.reseedPending = true;
        }
    }

    // Render a frame on both and compare everything they hold.
    void render(const FilterParameters& parameters, const std::string& name)
    {
        plain->renderFrame(parameters, width, height, plainFrame.data(), source.data(), width);
        fast->renderFrame(parameters, width, height, fastFrame.data(), source.data(), width);
        ASSERT_EQ(fastFrame, plainFrame) << name;
        ASSERT_EQ(fast->buffers.heatPlane, plain->buffers.heatPlane) << name;
        ASSERT_EQ(fast->buffers.maskPlane, plain->buffers.maskPlane) << name;
        ASSERT_EQ(fast->buffers.dropletPlane, plain->buffers.dropletPlane) << name;
        ASSERT_EQ(fast->random, plain->random) << name;
        ASSERT_EQ(fast->buffers.velocityAccumulator, plain->buffers.velocityAccumulator) << name;
        ASSERT_EQ(fast->buffers.reseedPending, plain->buffers.reseedPending) << name;
        // Every field of every record, bit for bit.
        ASSERT_EQ(std::memcmp(fast->sparkList.data(), plain->sparkList.data(), sizeof plain->sparkList), 0)
            << name << " sparks";
        ASSERT_EQ(std::memcmp(fast->tongueList.data(), plain->tongueList.data(), sizeof plain->tongueList), 0)
            << name << " tongues";
    }

    // What the execute path does when a restart test fires.
    void reseed()
    {
        plain->buffers.reseedPending = true;
        fast->buffers.reseedPending = true;
    }

    void followSubject(bool follow)
    {
        plain->settings.followSubject = follow;
        fast->settings.followSubject = follow;
    }

    // The picture moved right by some columns, its rows wrapping round, so
    // that the mask moves from frame to frame.
    void moveSource(int columns)
    {
        for (int row = 0; row < height; ++row) {
            const auto first = source.begin() + std::ptrdiff_t(4 * row * width);
            std::rotate(first, first + std::ptrdiff_t(4 * (width - columns % width)),
                        first + std::ptrdiff_t(4 * width));
        }
    }

  private:
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> plainFrame;
    std::vector<std::uint8_t> fastFrame;
    std::unique_ptr<FlameRenderer> plain = std::make_unique<FlameRenderer>();
    std::unique_ptr<FlameRenderer> fast = std::make_unique<FlameRenderer>();
};

struct Scene {
    std::string name;
    FilterParameters parameters;
};

FilterParameters sceneBase()
{
    FilterParameters p = defaultParameters();
    p.speckle = 60; // discs that draw on small frames
    return p;
}

std::vector<Scene> battery()
{
    std::vector<Scene> scenes;
    auto add = [&](std::string name, auto set) {
        FilterParameters p = sceneBase();
        set(p);
        scenes.push_back({std::move(name), p});
    };
    add("defaults", [](FilterParameters&) {});
    for (std::uint8_t direction = 0; direction < 8; ++direction)
        add("direction " + std::to_string(direction), [=](FilterParameters& p) {
            p.flameDirection = direction;
            p.velocity = 60;
        });
    for (std::uint8_t maskType = 0; maskType < 4; ++maskType)
        for (const std::uint8_t invert : {0, 1})
            add("mask " + std::to_string(maskType) + " invert " + std::to_string(invert), [=](FilterParameters& p) {
                p.maskType = maskType;
                p.invert = invert;
                p.useAlphaChannel = 0;
            });
    for (std::uint8_t type = 0; type < 4; ++type)
        for (const std::uint8_t direction : {0, 2, 3, 5, 6, 7})
            for (const std::uint8_t phase : {0, 1, 77, 200, 255})
                add("transition " + std::to_string(type) + " direction " + std::to_string(direction) + " phase " +
                        std::to_string(phase),
                    [=](FilterParameters& p) {
                        p.useTransition = 1;
                        p.effectType = type;
                        p.effectDirection = direction;
                        p.phase = phase;
                        p.maskType = std::uint8_t((type + direction) % 4);
                    });
    add("extras", [](FilterParameters& p) {
        p.useSpark = 1;
        p.sparkDensity = 255;
        p.useDroplet = 1;
        p.dropSize = 40;
        p.useGlow = 1;
        p.glowSize = 1;
    });
    add("heavy", [](FilterParameters& p) {
        p.velocity = 100;
        p.density = 255;
        p.useSpark = 1;
        p.sparkDensity = 255;
        p.useDroplet = 1;
        p.useGlow = 1;
    });
    add("offset", [](FilterParameters& p) {
        p.rotationTilt = 9.0f;
        p.rotationAngle = 135.0f;
        p.useSpark = 1;
        p.useDroplet = 1;
        p.amplitude = 255;
    });
    add("far offset", [](FilterParameters& p) {
        p.rotationTilt = 250.0f;
        p.rotationAngle = -30.0f;
        p.useDroplet = 1;
    });
    add("birth, slow", [](FilterParameters& p) {
        p.birth = 1;
        p.velocity = 20;
    });
    add("no velocity, big discs", [](FilterParameters& p) {
        p.velocity = 0;
        p.speckle = 100;
        p.oxygen = 0;
        p.turbulence = 255;
    });
    add("custom palette, faint", [](FilterParameters& p) {
        p.useCustomPalette = 1;
        p.alpha = 255;
        p.useGlow = 1;
    });
    return scenes;
}

// TORVIK_VECTOR_LEVEL takes the documented names only.
TEST(VectorLevelTest, OnlyTheDocumentedNamesAreTaken)
{
    const struct {
        const char* name;
        std::optional<optimised::VectorLevel> level;
    } cases[] = {
        {"sse2", optimised::VectorLevel::sse2},
        {"avx2", optimised::VectorLevel::avx2},
        {"avx512", optimised::VectorLevel::avx512vbmi},
        {"SSE2", std::nullopt},
        {"none", std::nullopt},
        {"avx-2", std::nullopt},
        {"avx512vbmi", std::nullopt},
        {"", std::nullopt},
        {"avx2 ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(optimised::vectorLevelNamed(c.name), c.level) << '"' << c.name << '"';
    EXPECT_EQ(optimised::vectorLevelNames(), "sse2, avx2 or avx512");
}

TEST(OptimisedRendererTest, BatteryOfScenesMatchesFrameByFrame)
{
    for (const LaneUse laneUse : {LaneUse::oneLane, LaneUse::rowsOnTwoLanes, LaneUse::twoLanes}) {
        PathPair pair(37, 29, laneUse);
        for (const Scene& scene : battery()) {
            pair.reseed();
            for (int frame = 0; frame < 2; ++frame)
                ASSERT_NO_FATAL_FAILURE(pair.render(scene.parameters, scene.name + " frame " + std::to_string(frame)));
        }
    }
}

TEST(OptimisedRendererTest, OddSizesMatch)
{
    struct Size {
        int width;
        int height;
        int frames;
    };
    for (const Size size : {Size{1, 1, 3}, Size{3, 7, 3}, Size{2, 2, 3}, Size{1921, 1081, 1}}) {
        // The tiny frames have almost no mask, where every spark's birth fails
        // twenty times over: the lighter extras keep that quick.
        for (const char* name : {size.width > 1000 ? "heavy" : "extras", "transition 1 direction 3 phase 77"}) {
            FilterParameters parameters = sceneBase();
            for (const Scene& scene : battery())
                if (scene.name == name)
                    parameters = scene.parameters;
            // One step a frame and no warm-up are enough at the largest size.
            if (size.width > 1000) {
                parameters.velocity = 50;
                parameters.birth = 1;
            }
            PathPair pair(size.width, size.height, LaneUse::rowsOnTwoLanes);
            for (int frame = 0; frame < size.frames; ++frame)
                ASSERT_NO_FATAL_FAILURE(pair.render(parameters, std::to_string(size.width) + " x " +
                                                                    std::to_string(size.height) + " " + name));
        }
    }
}

// A fire that follows a moving picture: tongues off the mask are born again
// in the same order and with the same draws on every path and lane use, at
// every vector level, under each mask type, with a transition and with many
// steps a frame.
TEST(OptimisedRendererTest, FollowingAMovingSubjectMatchesFrameByFrame)
{
    const std::vector<std::string> scenes = {
        "defaults", "mask 0 invert 0", "mask 3 invert 1", "direction 6",
        "heavy",    "offset",          "birth, slow",     "transition 2 direction 0 phase 77"};
    VectorLevels levels;
    levels.forEach([&] {
        for (const LaneUse laneUse : {LaneUse::oneLane, LaneUse::rowsOnTwoLanes, LaneUse::twoLanes}) {
            PathPair pair(41, 33, laneUse);
            pair.followSubject(true);
            for (const Scene& scene : battery()) {
                if (std::find(scenes.begin(), scenes.end(), scene.name) == scenes.end())
                    continue;
                pair.reseed();
                for (int frame = 0; frame < 4; ++frame) {
                    pair.moveSource(3);
                    ASSERT_NO_FATAL_FAILURE(
                        pair.render(scene.parameters, scene.name + " frame " + std::to_string(frame)));
                }
            }
        }
    });
}

// The steps of a frame planned on one lane and painted on the other, over
// changing parameters frame by frame, fresh and carried-on fires, and a
// change of size: a slip in the hand-over shows as a frame, plane, record
// or draw that differs from the plain path's.
TEST(OptimisedRendererTest, StepsPlannedAheadMatchFrameByFrame)
{
    auto sceneNamed = [](const std::string& name) {
        for (const Scene& scene : battery())
            if (scene.name == name)
                return scene.parameters;
        ADD_FAILURE() << "no scene " << name;
        return sceneBase();
    };
    struct Run {
        std::string scene;
        std::uint8_t velocity; // 0 keeps the scene's
        int frames;
        bool reseed;
    };
    // Heavy fires with births and drops, then scenes that change every
    // frame: transitions sweeping on, drops and sparks coming and going,
    // slow frames of no step or one, the mask type changing.
    const Run runs[] = {{"heavy", 0, 2, false},
                        {"extras", 56, 2, true},
                        {"transition 1 direction 3 phase 77", 58, 3, true},
                        {"transition 3 direction 0 phase 200", 66, 2, true},
                        {"offset", 70, 2, false},
                        {"far offset", 55, 1, false},
                        {"birth, slow", 0, 3, true},
                        {"no velocity, big discs", 0, 1, false},
                        {"mask 1 invert 1", 64, 2, true},
                        {"direction 6", 57, 1, false}};
    struct Size {
        int width;
        int height;
    };
    for (const LaneUse laneUse : {LaneUse::twoLanes, LaneUse::rowsOnTwoLanes}) {
        PathPair pair(37, 29, laneUse);
        for (const Size size : {Size{37, 29}, Size{3, 7}, Size{61, 44}}) {
            pair.resize(size.width, size.height);
            int frameIndex = 0;
            for (const Run& run : runs) {
                FilterParameters parameters = sceneNamed(run.scene);
                if (run.velocity != 0)
                    parameters.velocity = run.velocity;
                if (run.reseed)
                    pair.reseed();
                for (int frame = 0; frame < run.frames; ++frame, ++frameIndex) {
                    // Something moves every frame.
                    parameters.phase = std::uint8_t(parameters.phase + 9);
                    parameters.useDroplet = std::uint8_t((parameters.useDroplet + frameIndex) % 2);
                    parameters.sparkChaos = std::uint8_t(parameters.sparkChaos + 17);
                    ASSERT_NO_FATAL_FAILURE(pair.render(parameters, std::to_string(size.width) + " x " +
                                                                        std::to_string(size.height) + " " + run.scene +
                                                                        " frame " + std::to_string(frameIndex)));
                }
            }
        }
    }
}

} // namespace
} // namespace torvik
