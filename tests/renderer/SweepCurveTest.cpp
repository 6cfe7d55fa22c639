#include "renderer/SweepCurve.h"

#include <gtest/gtest.h>

namespace torvik {
namespace {

struct SweepCase {
    int i;
    float x;
    int w;
    int h;
    int kind;
    int expected;
};

TEST(SweepPositionTest, ReferenceValues)
{
    const SweepCase cases[] = {
        {0, 0.5f, 100, 100, 0, 41},   {25, 0.5f, 100, 100, 0, 60}, {50, 0.5f, 100, 100, 0, 51},
        {50, 0.5f, 100, 100, 1, 51},  {50, 0.5f, 100, 100, 3, 51}, {10, 0.5f, 100, 100, 2, 47},
        {50, 0.25f, 200, 100, 4, 30}, {0, 0.0f, 100, 100, 0, -1},  {99, 1.0f, 100, 100, 0, -2},
        {50, 0.5f, 100, 100, 8, 0},   {50, 0.5f, 100, 100, -1, 0},
    };
    for (const SweepCase& c : cases)
        EXPECT_EQ(sweepPosition(c.i, c.x, c.w, c.h, c.kind), c.expected)
            << "sweepPosition(" << c.i << ", " << c.x << ", " << c.w << ", " << c.h << ", " << c.kind << ")";
}

TEST(SweepPositionTest, AtTheStartTheEdgeLiesBeforeTheAreaExceptNearTheCrestOfTheSlowWave)
{
    int inside = 0;
    for (int i = 0; i < 100; ++i) {
        const int t = sweepPosition(i, 0.0f, 100, 100, 0);
        EXPECT_LT(t, 20) << i; // never further than the ripple above the crest
        inside += t >= 0;
    }
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, 50);
}

TEST(SweepPositionTest, KindsAlongTheRowsCompareWithTheWidth)
{
    // At full progress the edge runs past the width for every row; with a
    // height far larger than the width the same call would still be inside
    // the height.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(sweepPosition(i, 1.0f, 50, 500, 2), -2) << i;
}

TEST(WobbleTest, ReferenceValues)
{
    EXPECT_EQ(wobble(0.0f, 0.5f), 1.0f);
    EXPECT_NEAR(wobble(0.5f, 0.5f), 0.9309f, 0.00005f);
    EXPECT_NEAR(wobble(1.0f, 1.0f), 0.8985f, 0.00005f);
    for (float p : {0.0f, 0.25f, 1.0f})
        EXPECT_EQ(wobble(0.0f, p), 1.0f) << p;
}

TEST(WobbleTest, StaysAShallowlyLobedCircle)
{
    for (int k = 0; k <= 628; ++k) {
        const float angle = float(k) / 100.0f;
        for (float p : {0.0f, 0.5f, 1.0f}) {
            EXPECT_GE(wobble(angle, p), 0.84f);
            EXPECT_LE(wobble(angle, p), 1.0112f); // 0.9 + 1/9 at p = 1
        }
    }
}

} // namespace
} // namespace torvik
