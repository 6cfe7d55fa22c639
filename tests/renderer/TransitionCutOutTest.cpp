/*
 * Tests cutOutDestination, which writes each pixel of an RGBA frame with a row stride as either
 * the source pixel or zero, by the shape of a transition at a phase from 0 to 255. Frames fills
 * the source with varied bytes and the destination with 0xEE, so copied(), cleared() and leftover
 * 0xEE bytes tell the three outcomes apart. clearedShare measures how far a cut has gone. The
 * tests compare shapes with sweepPosition and check the return value: false at phase 0 and 255,
 * true between, even for an unknown effect.
 */
#include "renderer/TransitionCutOut.h"

#include "renderer/SweepCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace torvik {
namespace {

// A source with a different value in every byte and a destination that
// shows which pixels were not written.
struct Frames {
    int width;
    int height;
    // rowStride counts pixels; 0 means the width, and the pixels from width to rowStride are
    // padding that shows whether the cut stays inside the picture.
    int rowStride;
    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> destination;

    Frames(int width, int height, int rowStride = 0)
        : width(width), height(height), rowStride(rowStride ? rowStride : width),
          source(std::size_t(4 * this->rowStride * height)), destination(source.size(), 0xEE)
    {
        // Neighbouring bytes differ, so a pixel copied from the wrong offset would fail copied().
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = std::uint8_t(i * 7 + i / 13);
    }

    bool cut(std::uint8_t effectType, std::uint8_t direction, std::uint8_t phase, bool useAlphaChannel = false)
    {
        // The phase is a byte turned into a float, so the tests only use whole phases.
        const Transition transition{true, effectType, direction, float(phase)};
        return cutOutDestination(destination, source, width, height, rowStride, transition, useAlphaChannel);
    }

    // Byte offset of pixel (x, y): four bytes a pixel, with rows rowStride pixels apart.
    std::size_t offset(int x, int y) const { return 4 * std::size_t(x + y * rowStride); }
    bool copied(int x, int y) const
    {
        return std::equal(source.begin() + long(offset(x, y)), source.begin() + long(offset(x, y)) + 4,
                          destination.begin() + long(offset(x, y)));
    }
    bool cleared(int x, int y) const
    {
        return std::all_of(destination.begin() + long(offset(x, y)), destination.begin() + long(offset(x, y)) + 4,
                           [](std::uint8_t b) { return b == 0; });
    }
    // The share of the picture that was cleared.
    double clearedShare() const
    {
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                count += cleared(x, y) ? 1 : 0;
        // Only visible pixels count; padding is left out of both the count and the total.
        return double(count) / double(width * height);
    }
};

// Phase 0 copies the whole buffer, padding and alpha included, even with useAlphaChannel set;
// phase 255 zeroes it all, for each known type and for type 9.
TEST(CutOutTest, TheEndsOfThePhaseFinishTheFrame)
{
    for (int effectType : {0, 1, 2, 3, 9}) {
        Frames start(30, 20, 33);
        EXPECT_FALSE(start.cut(std::uint8_t(effectType), 4, 0, true));
        EXPECT_EQ(start.destination, start.source) << "alpha is not forced, padding is copied";

        Frames end(30, 20, 33);
        EXPECT_FALSE(end.cut(std::uint8_t(effectType), 4, 255));
        EXPECT_TRUE(std::all_of(end.destination.begin(), end.destination.end(), [](auto b) { return b == 0; }));
    }
}

// Effect 4 is unknown mid-phase: the call returns true and every byte keeps its 0xEE.
TEST(CutOutTest, AnUnknownEffectWritesNothing)
{
    Frames frames(30, 20);
    EXPECT_TRUE(frames.cut(4, 0, 128));
    EXPECT_TRUE(std::all_of(frames.destination.begin(), frames.destination.end(), [](auto b) { return b == 0xEE; }));
}

TEST(CutOutTest, EveryPixelIsCopiedOrClearedAndThePaddingIsLeft)
{
    for (std::uint8_t effectType : {effectBlend, effectPage, effectGate, effectHole}) {
        for (std::uint8_t direction = 0; direction < 8; ++direction) {
            Frames frames(40, 30, 42);
            // At phase 100, each visible pixel is either copied or cleared, and padding columns 40
            // and 41 keep 0xEE.
            EXPECT_TRUE(frames.cut(effectType, direction, 100));
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 40; ++x)
                    ASSERT_TRUE(frames.copied(x, y) || frames.cleared(x, y)) << x << "," << y;
                for (int x = 40; x < 42; ++x)
                    ASSERT_EQ(frames.destination[frames.offset(x, y)], 0xEE);
            }
        }
    }
}

TEST(CutOutTest, GateAndHoleShareOneLobedDisc)
{
    // Phase 128 on 100 × 100: a radius of 50 × 128 / 255 = 25.1 times a
    // wobble between about 0.84 and 1.01.
    Frames gate(100, 100), hole(100, 100);
    gate.cut(effectGate, 0, 128);
    hole.cut(effectHole, 0, 128);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const double d = std::hypot(x - 50, y - 50);
            // Gate and hole are complements: each pixel is copied in exactly one of them.
            ASSERT_NE(gate.copied(x, y), hole.copied(x, y)) << x << "," << y;
            // 21 lies below 25.1 × 0.84 ≈ 21.1 and 25.5 above 25.1 × 1.012 ≈ 25.4, so only the
            // band between depends on the wobble.
            if (d < 21.0) {
                ASSERT_TRUE(gate.cleared(x, y)) << x << "," << y;
            }
            if (d > 25.5) {
                ASSERT_TRUE(gate.copied(x, y)) << x << "," << y;
            }
        }
    }
    // The centre counts as one pixel away, inside the disc.
    EXPECT_TRUE(gate.cleared(50, 50));
    EXPECT_TRUE(hole.copied(50, 50));
    EXPECT_GT(gate.clearedShare(), 0.13);
    EXPECT_LT(gate.clearedShare(), 0.21);
}

TEST(CutOutTest, TheDiscGrowsWithThePhase)
{
    double previous = 0.0;
    // Phases 10, 30 … 250; the cleared share must never shrink as the phase grows.
    for (int phase = 10; phase < 255; phase += 20) {
        Frames gate(64, 48);
        gate.cut(effectGate, 0, std::uint8_t(phase));
        EXPECT_GE(gate.clearedShare(), previous) << phase;
        previous = gate.clearedShare();
    }
    EXPECT_GT(previous, 0.75); // a disc of half the width leaves the corners
}

TEST(CutOutTest, PageBurnsAwayOrBuildsUpByDirection)
{
    struct Case {
        std::uint8_t direction;
        bool burnsAway; // cleared more as the phase grows
    };
    // Directions 3 to 6 clear more as the phase grows, and 0, 1, 2 and 7 clear less.
    const Case cases[] = {{0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {5, true}, {6, true}, {7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.direction));
        // Starting at the far end makes the first comparison pass whatever the share.
        double previous = c.burnsAway ? 0.0 : 1.0;
        for (int phase = 1; phase < 255; phase += 9) {
            Frames page(60, 40);
            page.cut(effectPage, c.direction, std::uint8_t(phase));
            const double share = page.clearedShare();
            if (c.burnsAway)
                EXPECT_GE(share, previous) << phase;
            else
                EXPECT_LE(share, previous) << phase;
            previous = share;
        }
    }
}

TEST(CutOutTest, PageDirectionZeroKeepsAlmostEverythingJustBeforeTheEnd)
{
    Frames late(80, 60), last(80, 60);
    late.cut(effectPage, 0, 254);
    // Direction 0 clears under 5% at phase 254 and everything at 255, so the last step finishes
    // the frame at once.
    EXPECT_LT(late.clearedShare(), 0.05);
    last.cut(effectPage, 0, 255);
    EXPECT_EQ(last.clearedShare(), 1.0);
}

TEST(CutOutTest, PageFollowsTheEdgeOfTheSweep)
{
    // Direction 4 keeps the rows at and above the edge; direction 2 the
    // columns up to the edge of each row.
    Frames up(50, 40), across(50, 40);
    up.cut(effectPage, 4, 120);
    across.cut(effectPage, 2, 120);
    // The same fraction of the phase that the cut gives to sweepPosition.
    const float f = 120 / 255.0f;
    for (int x = 0; x < 50; ++x) {
        const int p = sweepPosition(x, f, 50, 40, 4);
        for (int y = 0; y < 40; ++y) {
            // With direction 4, an edge of -1 keeps the whole column and any other negative value
            // clears it; with direction 2, below, -2 keeps the whole row.
            const bool keep = p >= 0 ? y >= p : p == -1;
            ASSERT_EQ(up.copied(x, y), keep) << x << "," << y;
        }
    }
    for (int y = 0; y < 40; ++y) {
        const int p = sweepPosition(y, f, 50, 40, 2);
        for (int x = 0; x < 50; ++x) {
            const bool keep = p >= 0 ? x <= p : p == -2;
            ASSERT_EQ(across.copied(x, y), keep) << x << "," << y;
        }
    }
}

TEST(CutOutTest, BlendClearsABandThatWidensFromTheMiddle)
{
    for (std::uint8_t direction : {0, 2, 3}) {
        SCOPED_TRACE(int(direction));
        double previous = 0.0;
        // Phases 5, 30 … 230; by 230 more than 80% must be cleared.
        for (int phase = 5; phase < 255; phase += 25) {
            Frames blend(60, 40);
            blend.cut(effectBlend, direction, std::uint8_t(phase));
            EXPECT_GE(blend.clearedShare(), previous) << phase;
            previous = blend.clearedShare();
        }
        EXPECT_GT(previous, 0.8);
    }
}

TEST(CutOutTest, BlendDirectionsTwoAndSixAreTheSameCut)
{
    for (int phase : {1, 60, 128, 200, 254}) {
        Frames two(50, 40), six(50, 40);
        two.cut(effectBlend, 2, std::uint8_t(phase));
        six.cut(effectBlend, 6, std::uint8_t(phase));
        // The two directions must give byte-identical frames, padding included.
        EXPECT_EQ(two.destination, six.destination) << phase;
    }
}

TEST(CutOutTest, TheAlphaChannelSwitchMakesCopiedPixelsOpaque)
{
    for (bool useAlphaChannel : {false, true}) {
        Frames frames(40, 30);
        // Every source alpha is zero, so an alpha of 255 in the destination can only come from the
        // switch.
        for (std::size_t i = 3; i < frames.source.size(); i += 4)
            frames.source[i] = 0;
        frames.cut(effectHole, 0, 150, useAlphaChannel);
        int opaque = 0, transparent = 0;
        for (std::size_t i = 3; i < frames.destination.size(); i += 4) {
            opaque += frames.destination[i] == 255 ? 1 : 0;
            transparent += frames.destination[i] == 0 ? 1 : 0;
        }
        // Each of the 40 × 30 pixels ends with alpha 0 or 255, and 255 appears only with the
        // switch on.
        EXPECT_EQ(opaque + transparent, 40 * 30);
        EXPECT_EQ(opaque > 0, useAlphaChannel);
    }
}

} // namespace
} // namespace torvik
