/*
 * Tests the glow code in stages: the spline kernel and its per-pixel weights, averaging the heat
 * plane into a block grid, smoothing that grid back up to pixels, and finally renderGlow on a BGRA
 * frame. The renderGlow tests use a heat plane four columns wider and five rows taller than the
 * picture (44 × 35 for a 40 × 30 picture). They check that zero heat or zero volume leaves the
 * frame as it was, and that the row stride is kept. They also check that renderGlow returns false
 * and leaves the frame untouched when its grids cannot be allocated.
 */
#include "renderer/Glow.h"

#include "support/AddressSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace torvik {
namespace {

// j picks one of three kernel pieces, and each is zero outside its own range (-2.5 and 3 give 0).
// A worked value: piece 1 at u = 0.25 gives 0.6875.
TEST(SplineTest, KernelPieces)
{
    struct Case {
        int j;
        float u;
        float value;
    };
    const Case cases[] = {
        {0, 0.0f, 0.5f},   {0, 0.5f, 0.125f}, {0, 1.0f, 0.0f},  {1, 1.0f, 0.5f},   {2, 1.0f, 0.5f},
        {1, 1.5f, 0.125f}, {2, 1.5f, 0.75f},  {2, 0.0f, 0.0f},  {2, 0.5f, 0.125f}, {1, 0.5f, 0.75f},
        {0, -1.0f, 0.5f},  {0, -2.0f, 0.0f},  {0, -2.5f, 0.0f}, {0, 3.0f, 0.0f},   {1, 0.25f, 0.6875f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(splineKernel(c.j, c.u), c.value) << c.j << " at " << c.u;
}

TEST(SplineTest, WeightsOfTheSmallestBlock)
{
    // t = 2: positions 1 and 1.5.
    const SplineWeights w = splineWeights(2);
    // Piece 0 is zero at both positions 1 and 1.5, so the smallest block gets its weight only from
    // the other two pieces.
    EXPECT_EQ(w[0], (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(w[1], (std::vector<float>{0.5f, 0.125f}));
    EXPECT_EQ(w[2], (std::vector<float>{0.5f, 0.75f}));
}

TEST(SplineTest, WeightsAddUpToOneBelowTheEndOfABlock)
{
    for (int t : {3, 8, 32, 257}) {
        const SplineWeights w = splineWeights(t);
        for (int i = 0; i < t; ++i) {
            const float sum = w[0][std::size_t(i)] + w[1][std::size_t(i)] + w[2][std::size_t(i)];
            // Only the last pixel of a block falls past position 1, where the three pieces no
            // longer cover it in full.
            if (i + 1 < t) { // position below 1, or exactly 1
                EXPECT_NEAR(sum, 1.0f, 1e-6f) << t << " " << i;
            } else {
                EXPECT_LT(sum, 1.0f) << t << " " << i;
            }
        }
    }
}

// Zero cells are left out of a block's average, and results land two cells in from the grid's
// edge. Block (0, 0) averages 100 and 51 to 75 (151 / 2 truncated) at grid (2, 2). Block (1, 1)
// averages 7 and 9 to 8 at grid (3, 3).
TEST(GlowTest, BlocksAverageTheirHotCellsOnly)
{
    // 10 × 6 picture, planes of 14 × 11, blocks of 4: block (k, n) covers
    // plane rows 4n + 2 down to 4n − 1, columns 4k + 2 down to 4k − 1.
    const int width = 10, height = 6, t = 4, cw = width / t + 5;
    std::vector<std::uint8_t> heat(14 * 11, 0);
    heat[2 * 14 + 2] = 100; // block (0, 0)
    heat[1 * 14 + 1] = 51;
    heat[6 * 14 + 6] = 7; // block (1, 1)
    heat[3 * 14 + 3] = 9; // block (1, 1) too: rows 6 down to 3
    std::vector<std::uint8_t> grid(std::size_t(cw * (height / t + 5)), 0);
    blockAverages(heat, width, height, t, grid, cw);
    EXPECT_EQ(grid[std::size_t(2 * cw + 2)], 75);
    EXPECT_EQ(grid[std::size_t(3 * cw + 3)], 8);
    EXPECT_EQ(std::count_if(grid.begin(), grid.end(), [](auto v) { return v != 0; }), 2);
}

TEST(GlowTest, AUniformGridSmoothsToSevenEighthsOnOddPixels)
{
    // glowSize 0 (t = 2): the second pixel of each block gets 7/8 of the
    // weight along its axis, one odd in both 49/64.
    const int t = 2, cw = 10, ch = 9;
    std::vector<std::uint8_t> grid(std::size_t(cw * ch), 200);
    std::vector<std::uint8_t> smooth(std::size_t(cw * t * ch * t), 0);
    upsampleGrid(grid, cw, ch, t, smooth, splineWeights(t));
    auto at = [&](int column, int row) { return smooth[std::size_t(row * cw * t + column)]; };
    // Even pixels take the grid value whole; 200 × 7/8 = 175 and 200 × 49/64 = 153.125 truncate to
    // the values below.
    EXPECT_EQ(at(8, 8), 200);
    EXPECT_EQ(at(9, 8), 175);
    EXPECT_EQ(at(8, 9), 175);
    EXPECT_EQ(at(9, 9), 153);
    // Only grid blocks 2 to cw − 3 and 2 to ch − 3 are written.
    EXPECT_EQ(at(3, 8), 0);
    EXPECT_EQ(at(8, 3), 0);
    EXPECT_EQ(at(16, 8), 0);
    EXPECT_EQ(at(8, 14), 0);
    EXPECT_EQ(at(15, 13), 153);
}

// A hot square in the heat plane of a width × height picture.
struct GlowScene {
    int width = 40;
    int height = 30;
    std::vector<std::uint8_t> heat = std::vector<std::uint8_t>(std::size_t(44 * 35), 0);
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(std::size_t(4 * 40 * 30), 0);
    // The blue, green and red bytes come first in each pixel, and a colour of 0x0000FF counts as
    // pure red here.
    GlowInputs inputs{6, 200, 0x00FFFF};

    GlowScene()
    {
        for (int row = 12; row < 20; ++row)
            for (int column = 15; column < 25; ++column)
                heat[std::size_t(row * 44 + column)] = 180;
        for (std::size_t i = 0; i < frame.size(); i += 4) {
            frame[i] = 40;      // blue
            frame[i + 1] = 90;  // green
            frame[i + 2] = 140; // red
            frame[i + 3] = 100;
        }
    }
    // The stride passed is the width, so rows are packed with no padding.
    bool glow() { return renderGlow(frame, width, height, width, heat, inputs); }
};

TEST(GlowTest, NoHeatNoGlow)
{
    GlowScene scene;
    std::fill(scene.heat.begin(), scene.heat.end(), std::uint8_t(0));
    const auto before = scene.frame;
    // Having nothing to draw still counts as success.
    EXPECT_TRUE(scene.glow());
    EXPECT_EQ(scene.frame, before);
}

TEST(GlowTest, VolumeZeroChangesNothing)
{
    GlowScene scene;
    scene.inputs.glowVolume = 0;
    const auto before = scene.frame;
    scene.glow();
    EXPECT_EQ(scene.frame, before);
}

TEST(GlowTest, PureRedMovesRedUpAndFadesTheOthers)
{
    GlowScene scene;
    scene.inputs.glowColor = 0x0000FF;
    const auto before = scene.frame;
    scene.glow();
    int touched = 0;
    for (std::size_t i = 0; i < scene.frame.size(); i += 4) {
        if (std::equal(before.begin() + long(i), before.begin() + long(i) + 4, scene.frame.begin() + long(i)))
            continue;
        ++touched;
        EXPECT_LE(scene.frame[i], 40);
        EXPECT_LE(scene.frame[i + 1], 90);
        EXPECT_GE(scene.frame[i + 2], 140);
        EXPECT_GE(scene.frame[i + 3], 100);
    }
    // The hot square must spread its tint well past its own 80 cells.
    EXPECT_GT(touched, 200);
    // The middle of the hot square, plane cell (20, 16), is pixel (18, 12).
    const std::size_t middle = 4 * (18 + 12 * 40);
    // At the square's middle, blue is pushed nearly to 0 and red nearly to 255, with alpha raised
    // to the full 255.
    EXPECT_LT(scene.frame[middle], 10);
    EXPECT_GT(scene.frame[middle + 2], 245);
    EXPECT_EQ(scene.frame[middle + 3], 255);
}

TEST(GlowTest, TheRowStrideSeparatesRowsAndRowZeroGlowsToo)
{
    GlowScene scene;
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 44; ++column)
            scene.heat[std::size_t(row * 44 + column)] = 120;
    // A stride of 48 for a width of 40 leaves eight padding pixels per row, and these must keep
    // their 7.
    std::vector<std::uint8_t> wide(std::size_t(4 * 48 * 30), 7);
    renderGlow(wide, 40, 30, 48, scene.heat, scene.inputs);
    EXPECT_NE(wide[0], 7); // row 0 is tinted
    for (int y = 0; y < 30; ++y)
        for (int x = 40; x < 48; ++x)
            ASSERT_EQ(wide[std::size_t(4 * (x + y * 48))], 7) << x << "," << y;
}

// Run in a child process: with the address space held short, the glow's
// grids for the largest blocks cannot be made.
[[noreturn]] void glowWithoutMemory()
{
    const int width = 3000, height = 3000;
    std::vector<std::uint8_t> heat(std::size_t(width + 4) * std::size_t(height + 5), 90);
    std::vector<std::uint8_t> frame(std::size_t(4 * width) * std::size_t(height), 33);
    bool glowed;
    {
        const testing::AddressSpaceLimit limit(1u << 20);
        glowed = renderGlow(frame, width, height, width, heat, {255, 255, 0xFFFFFF});
    }
    const bool untouched = std::all_of(frame.begin(), frame.end(), [](auto v) { return v == 33; });
    // Each of the three outcomes prints its own word, so the death test can tell a clean skip from
    // a partial write.
    std::fprintf(stderr, glowed ? "glowed\n" : untouched ? "skipped\n" : "half-written\n");
    // The exit code is always 0, so only the printed word carries the result.
    std::exit(0);
}

TEST(GlowDeathTest, WithoutItsGridsTheGlowIsSkipped)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit this test sets";
#endif
    // The child process passes only if renderGlow returned false and every frame byte is still 33.
    EXPECT_EXIT(glowWithoutMemory(), ::testing::ExitedWithCode(0), "skipped");
}

} // namespace
} // namespace torvik
