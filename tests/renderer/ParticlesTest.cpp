/*
 * Tests the particle spawner, seeding and clearing against a seeded Random, checking both the
 * record each call leaves and how many draws it used. SpawnFixture holds a mask, a particle list
 * and a generator, and area() wraps the mask in a SpawnArea with a transition and a life range.
 * marked() fills every field so a test can see which fields a step overwrote. drawsBetween counts
 * draws by stepping a fresh generator until it equals the used one, and most tests check the
 * spawner's draw budget this way.
 */
#include "renderer/Particles.h"

#include "renderer/SweepCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace torvik {
namespace {

constexpr int a = 24; // plane columns
constexpr int b = 20; // rows of the spawn area

struct SpawnFixture {
    // The mask is a × (b + 1) bytes, one row more than the spawn area, and starts all zero, so a
    // fresh fixture has an empty mask.
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(std::size_t(a * (b + 1)), 0);
    ParticleList list{};
    Random random;

    // lifeRange defaults to 50, which is why the birth test below takes its life draw modulo 50.
    SpawnArea area(Transition transition = {}, int lifeRange = 50) const { return {a, b, mask, transition, lifeRange}; }
    void fillMask(std::uint8_t value) { std::fill(mask.begin(), mask.end(), value); }
};

// A record with a value in every field, to see which ones a step touches.
Particle marked() { return {3.5f, 4, 5, 6, 7.0f, 0.75f, 8.0f}; }

// Floats are compared exactly, because the tests expect the same arithmetic and therefore
// bit-identical records.
bool sameRecord(const Particle& p, const Particle& q)
{
    return p.row == q.row && p.column == q.column && p.originColumn == q.originColumn && p.originRow == q.originRow &&
           p.life == q.life && p.size == q.size && p.initialLife == q.initialLife;
}

// How many draws a generator has made since it was where the other one is.
int drawsBetween(const Random& used, Random fresh)
{
    // By the comma operator, fresh.draw() runs after each comparison, so n = 0 checks the state
    // before any draw; the result is -1 if the states do not meet within 10000 draws.
    for (int n = 0; n < 10000; ++n, fresh.draw())
        if (fresh == used)
            return n;
    return -1;
}

// skip<N> must leave the generator exactly where N single draws would, and skip<0> must change
// nothing.
TEST(RandomTest, SkippingDrawsLandsWhereDrawingThemDoes)
{
    Random drawn;
    drawn.seed(12345);
    Random skipped = drawn;
    for (int n = 0; n < 40; ++n)
        drawn.draw();
    skipped.skip<40>();
    EXPECT_TRUE(skipped == drawn);
    skipped.skip<0>();
    EXPECT_TRUE(skipped == drawn);
}

// A mask known to be empty skips its tries in one step: the particle and the
// generator end as the tries would leave them, for births anywhere and on a
// sweep (the ring tries once, and always).
TEST(SpawnParticleTest, AKnownEmptyMaskEndsAsEveryTryMissing)
{
    // The default transition, then each of the four effect types, some with more than one
    // direction or phase.
    const Transition cases[] = {
        {},
        {true, effectBlend, 0, 100.0f},
        {true, effectBlend, 2, 30.0f},
        {true, effectPage, 6, 200.0f},
        {true, effectGate, 0, 100.0f},
        {true, effectHole, 3, 100.0f},
    };
    for (const Transition& transition : cases) {
        // The trace packs type and direction into one number, so a failure names its case.
        SCOPED_TRACE(transition.effectType * 10 + transition.effectDirection);
        SpawnFixture tried, skipped;
        SpawnArea knownEmpty = skipped.area(transition);
        // Only the skipped fixture sets the flag, so the tried fixture's spawner really makes
        // every attempt on its all-zero mask.
        knownEmpty.maskEmpty = true;
        ASSERT_TRUE(maskIsEmpty(skipped.mask));
        for (int i = 0; i < 6; ++i) {
            tried.list[std::size_t(i)] = marked();
            skipped.list[std::size_t(i)] = marked();
            spawnParticle(tried.area(transition), i, tried.list, tried.random);
            spawnParticle(knownEmpty, i, skipped.list, skipped.random);
            EXPECT_TRUE(sameRecord(tried.list[std::size_t(i)], skipped.list[std::size_t(i)])) << i;
            EXPECT_TRUE(tried.random == skipped.random) << i;
        }
    }
    SpawnFixture f;
    // A single set byte, at column 5 of row 3, is enough to make the mask non-empty.
    f.mask[std::size_t(a * 3 + 5)] = 1;
    EXPECT_FALSE(maskIsEmpty(f.mask));
}

TEST(SpawnParticleTest, BirthOnTheMaskDrawsColumnRowLifeSize)
{
    SpawnFixture f;
    f.fillMask(1);
    Random reference;
    // The reference generator replays the spawner's draws in order: column modulo a − 1, then row
    // modulo b − 1, then life, then size.
    const int column = reference.draw() % (a - 1);
    const int row = reference.draw() % (b - 1);
    ASSERT_TRUE(column >= 1 && row >= 1); // the first attempt succeeds from seed 0
    const float life = float(reference.draw() % 50);
    // The size is (draw % 100 + 100) / 200, so it lies between 0.5 and 0.995, as the two checks
    // below require.
    const float size = float(reference.draw() % 100 + 100) / 200.0f;

    spawnParticle(f.area(), 7, f.list, f.random);
    const Particle& p = f.list[7];
    EXPECT_EQ(p.column, column);
    EXPECT_EQ(p.originColumn, column);
    EXPECT_EQ(p.originRow, row);
    EXPECT_EQ(p.row, float(row));
    EXPECT_EQ(p.life, life);
    EXPECT_EQ(p.initialLife, life);
    EXPECT_EQ(p.size, size);
    EXPECT_GE(p.size, 0.5f);
    EXPECT_LT(p.size, 1.0f);
    // Zero draws apart means the birth used exactly these four draws and nothing more.
    EXPECT_EQ(drawsBetween(f.random, reference), 0);
}

TEST(SpawnParticleTest, LifeRangeOneGivesStillbornParticles)
{
    SpawnFixture f;
    f.fillMask(1);
    for (int i = 0; i < 100; ++i) {
        // With a life range of 1, the life draw modulo 1 is always 0.
        spawnParticle(f.area({}, 1), i, f.list, f.random);
        EXPECT_EQ(f.list[std::size_t(i)].life, 0.0f);
    }
}

TEST(SpawnParticleTest, AnEmptyMaskCostsFortyDrawsAndKills)
{
    SpawnFixture f;
    f.list[0] = marked();
    spawnParticle(f.area(), 0, f.list, f.random);
    // 20 attempts of two draws each make 40, and the record is zeroed except its size of 0.75.
    EXPECT_EQ(drawsBetween(f.random, Random()), 40);
    const Particle& p = f.list[0];
    EXPECT_TRUE(sameRecord(p, {0.0f, 0, 0, 0, 0.0f, 0.75f, 0.0f})); // the size stays
}

// Only row 0 and column 0 are set, so every attempt misses and the particle ends dead with origin
// column 0.
TEST(SpawnParticleTest, TheMarginRowAndColumnZeroNeverCarryParticles)
{
    SpawnFixture f;
    for (int column = 0; column < a; ++column)
        f.mask[std::size_t(column)] = 1; // row 0
    for (int row = 0; row < b; ++row)
        f.mask[std::size_t(row * a)] = 1; // column 0
    for (int i = 0; i < 50; ++i) {
        f.list[std::size_t(i)] = marked();
        spawnParticle(f.area(), i, f.list, f.random);
        EXPECT_EQ(f.list[std::size_t(i)].life, 0.0f);
        EXPECT_EQ(f.list[std::size_t(i)].originColumn, 0);
    }
}

TEST(SpawnParticleTest, BlendSharesItsParticlesBetweenTheTwoEdges)
{
    for (int direction : {0, 2, 5}) {
        SpawnFixture f;
        f.fillMask(1);
        // For phase 102, d = 102 / 255 / 2 = 0.2, so odd indices are born on the edge at 0.7 and
        // even ones on the edge at 0.3.
        const Transition blend{true, effectBlend, direction, 102.0f}; // d = 0.2
        const float d = (102.0f / 255.0f) / 2.0f;
        for (int i = 0; i < 40; ++i) {
            spawnParticle(f.area(blend), i, f.list, f.random);
            const Particle& p = f.list[std::size_t(i)];
            // The fixture's list starts zeroed, so a birth whose every attempt missed leaves
            // initialLife and size at 0.
            if (p.initialLife == 0.0f && p.size == 0.0f)
                continue; // every attempt missed
            const float q = i % 2 == 1 ? d + 0.5f : 0.5f - d;
            if (direction == 2)
                EXPECT_EQ(p.column, sweepPosition(p.originRow, q, a, b, direction)) << i;
            else
                EXPECT_EQ(p.originRow, sweepPosition(p.column, q, a, b, direction)) << i;
        }
    }
}

// Unlike the plain miss above, a sweep miss zeroes only life and initialLife, and keeps position
// and size; the same fixture serves both types.
TEST(SpawnParticleTest, SweepMissesKillOnlyTheLife)
{
    SpawnFixture f; // empty mask
    for (int type : {effectBlend, effectPage}) {
        f.list[3] = marked();
        spawnParticle(f.area({true, type, 0, 128.0f}), 3, f.list, f.random);
        Particle expected = marked();
        expected.life = 0.0f;
        expected.initialLife = 0.0f;
        EXPECT_TRUE(sameRecord(f.list[3], expected)) << type;
    }
}

// A ring birth makes one attempt of one draw, and a miss writes nothing.
TEST(SpawnParticleTest, RingMissesLeaveTheRecordAsItWas)
{
    for (int type : {effectGate, effectHole}) {
        SpawnFixture f; // empty mask
        f.list[3] = marked();
        spawnParticle(f.area({true, type, 0, 128.0f}), 3, f.list, f.random);
        EXPECT_TRUE(sameRecord(f.list[3], marked())) << type;
        EXPECT_EQ(drawsBetween(f.random, Random()), 1) << type;
    }
}

TEST(SpawnParticleTest, RingBirthsLieOnTheWobblyCircle)
{
    SpawnFixture f;
    f.fillMask(1);
    const float p = 200.0f / 255.0f;
    // Radius = (24 >> 1) × 200 / 255 ≈ 9.41 around (12, 10); the bounds use the wobble's range of
    // about 0.84 to 1.012, and add one cell for whole-cell positions.
    const float radius = float(a >> 1) * p;
    for (int i = 0; i < 30; ++i) {
        spawnParticle(f.area({true, effectGate, 0, 200.0f}), i, f.list, f.random);
        const Particle& particle = f.list[std::size_t(i)];
        const float dx = float(particle.column - (a >> 1));
        const float dy = float(particle.originRow - (b >> 1));
        const float distance = std::sqrt(dx * dx + dy * dy);
        EXPECT_GT(distance, radius * 0.84f - 1.0f) << i;
        EXPECT_LT(distance, radius * 1.012f + 1.0f) << i;
    }
}

TEST(SpawnParticleTest, AnUnknownTransitionTypeDoesNothing)
{
    SpawnFixture f;
    f.fillMask(1);
    f.list[0] = marked();
    // Type 9 matches no effect: there is no draw and no write.
    spawnParticle(f.area({true, 9, 0, 128.0f}), 0, f.list, f.random);
    EXPECT_TRUE(sameRecord(f.list[0], marked()));
    EXPECT_EQ(drawsBetween(f.random, Random()), 0);
}

TEST(SeedParticlesTest, AboutOneInThreeStartsDeadAndOnlyTheActiveRecordsChange)
{
    SpawnFixture f;
    f.fillMask(1);
    f.list.fill(marked());
    // Density 3 makes the first 30 records active, 10 per unit, as 255 gives 2550 in the clearing
    // test.
    seedParticles(f.list, 3, f.area(), f.random);
    int killed = 0;
    for (int i = 0; i < 30; ++i)
        killed += f.list[std::size_t(i)].originColumn == 0;
    EXPECT_GT(killed, 3);
    EXPECT_LT(killed, 20);
    for (int i = 30; i < particleListSize; ++i)
        ASSERT_TRUE(sameRecord(f.list[std::size_t(i)], marked())) << i;
}

TEST(SeedParticlesTest, DensityZeroDrawsAndTouchesNothing)
{
    SpawnFixture f;
    f.fillMask(1);
    f.list.fill(marked());
    seedParticles(f.list, 0, f.area(), f.random);
    // At density 0 neither seeding nor clearing draws or writes anything.
    clearParticles(f.list, 0);
    EXPECT_EQ(drawsBetween(f.random, Random()), 0);
    EXPECT_TRUE(sameRecord(f.list[0], marked()));
}

TEST(ClearParticlesTest, KillsTheActiveRecordsKeepingTheirSize)
{
    SpawnFixture f;
    f.list.fill(marked());
    // 255 × 10 = 2550 records are cleared.
    clearParticles(f.list, 255);
    for (int i = 0; i < 2550; ++i)
        ASSERT_TRUE(sameRecord(f.list[std::size_t(i)], {0.0f, 0, 0, 0, 0.0f, 0.75f, 0.0f})) << i;
    for (int i = 2550; i < particleListSize; ++i)
        ASSERT_TRUE(sameRecord(f.list[std::size_t(i)], marked())) << i;
}

} // namespace
} // namespace torvik
