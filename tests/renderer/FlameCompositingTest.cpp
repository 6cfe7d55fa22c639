/*
 * Exercises how heat becomes flame colour in a frame: brightnessIndex maps a heat value to a
 * colour-table index, and composeFlames writes table colours into a four-byte-per-pixel frame
 * wherever the heat plane is warm. The Layer fixture pairs a 6 × 5 frame with 10 × 10 heat and
 * mask planes, fills its colours from buildColorTable with the default parameters, and composes
 * with a row stride equal to the width. Each test sets a few heat, mask or pixel values on a fresh
 * Layer, composes once and compares bytes. The last test checks that layRowOver gives the same
 * bytes as layPixelOver applied pixel by pixel.
 */
#include "renderer/FlameCompositing.h"
#include "renderer/LayerOver.h"
#include "support/VectorLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace torvik {
namespace {

TEST(BrightnessIndexTest, HeatOneFiftyFiveIsTheBrightest)
{
    struct Case {
        int heat;
        int index;
    };
    // The index climbs to 255 by heat 146, stays there through 161, then falls again, down to 6 at
    // heat 254.
    const Case cases[] = {{1, 4},     {24, 73},   {50, 138},  {100, 223}, {127, 247}, {146, 255}, {150, 255},
                          {155, 255}, {156, 255}, {161, 255}, {180, 240}, {200, 204}, {230, 112}, {254, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(brightnessIndex(std::uint8_t(c.heat)), c.index) << c.heat;
    // Heats 0 and 255 are not covered by this floor.
    for (int heat = 1; heat < 255; ++heat)
        EXPECT_GE(brightnessIndex(std::uint8_t(heat)), 4) << heat;
}

// A small frame over planes of its size, with the built-in colours.
struct Layer {
    int width = 6;
    int height = 5;
    // Four bytes per pixel, all zero, so every pixel starts transparent black.
    std::vector<std::uint8_t> frame = std::vector<std::uint8_t>(std::size_t(4 * 6 * 5), 0);
    std::vector<std::uint8_t> heat = std::vector<std::uint8_t>(std::size_t(10 * 10), 0);
    std::vector<std::uint8_t> mask = std::vector<std::uint8_t>(std::size_t(10 * 10), 0);
    ColorTable colours{};
    // Tests change alpha, maskType and useGlow by name from these starting values.
    CompositeInputs inputs{maskBoth, 250, false};

    Layer()
    {
        FilterParameters parameters = defaultParameters();
        // ramp is a second output of buildColorTable; only colours is used here.
        ColorTable ramp{};
        buildColorTable(parameters, ramp, colours);
    }

    // Picture pixel (x, y) lies at plane column x + 2, row y + 4; pixel (2, 3) is plane cell 7 ×
    // 10 + 4 = 74.
    std::uint8_t& heatAt(int x, int y) { return heat[std::size_t((y + 4) * 10 + x + 2)]; }
    std::uint8_t& maskAt(int x, int y) { return mask[std::size_t((y + 4) * 10 + x + 2)]; }
    // Pixel (2, 3) starts at byte 4 × (2 + 3 × 6) = 80.
    std::uint8_t* pixel(int x, int y) { return &frame[std::size_t(4 * (x + y * width))]; }
    ColorEntry at(int x, int y)
    {
        const std::uint8_t* p = pixel(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    void setPixel(int x, int y, ColorEntry value) { std::copy(value.begin(), value.end(), pixel(x, y)); }
    void compose() { composeFlames(frame, width, height, width, heat, mask, colours, inputs); }
};

TEST(ComposeFlamesTest, OverTransparentPixelsTheFlameCarriesItsWeightAsAlpha)
{
    struct Case {
        std::uint8_t alpha;
        std::uint8_t heat;
        ColorEntry pixel;
    };
    const Case cases[] = {
        {255, 155, {252, 252, 252, 246}}, // w = (252 / 255)², alpha trunc(252 w + 0.5)
        {250, 155, {252, 252, 252, 252}}, // brighter than alpha: opaque
        {0, 155, {252, 252, 252, 252}},   // alpha 0 makes every colour opaque
        {0, 1, {32, 0, 0, 32}},           // index 4: red 0, green 0, blue 32
        {255, 50, {0, 204, 252, 246}},    // index 138: w = (252 / 255)²
        {128, 24, {250, 68, 252, 252}},   // the blue fleck of index 73
    };
    for (const Case& c : cases) {
        // A fresh Layer for each case, so only the one heat cell and the alpha input differ.
        Layer layer;
        layer.inputs.alpha = c.alpha;
        layer.heatAt(2, 3) = c.heat;
        layer.compose();
        EXPECT_EQ(layer.at(2, 3), c.pixel) << int(c.alpha) << " " << int(c.heat);
    }
}

TEST(ComposeFlamesTest, DimFlamesAreWeightedBySquaredBrightness)
{
    Layer layer;
    layer.inputs.alpha = 255;
    layer.heatAt(1, 1) = 1; // index 4: blue 32, w = (32 / 255)²
    layer.compose();
    EXPECT_EQ(layer.at(1, 1), (ColorEntry{32, 0, 0, 1})); // trunc(32 × 0.01575 + 0.5)
}

TEST(ComposeFlamesTest, OverOpaquePixelsTheFlameBlendsIn)
{
    Layer layer;
    layer.inputs.alpha = 255;
    // A nonzero alpha below, even 1, takes the blend path: the expected bytes match table colour ×
    // w + pixel × (1 − w), truncated, with alpha 255; for the first byte at (3, 2), 252 × 0.97655
    // + 100 × 0.02345 = 248.4, giving 248.
    layer.setPixel(3, 2, {100, 50, 200, 1});
    layer.heatAt(3, 2) = 155; // 252 252 252, w = 0.97655
    layer.setPixel(4, 2, {100, 50, 200, 1});
    // Here the first byte is 32 × 0.015748 + 100 × 0.984252 = 98.9, so 98, and the third is 200 ×
    // 0.984252 = 196.9, so 196.
    layer.heatAt(4, 2) = 1; // 32 0 0, w = 0.015748
    layer.compose();
    EXPECT_EQ(layer.at(3, 2), (ColorEntry{248, 247, 250, 255}));
    EXPECT_EQ(layer.at(4, 2), (ColorEntry{98, 49, 196, 255}));
}

TEST(ComposeFlamesTest, RowZeroIsNeverWritten)
{
    Layer layer;
    layer.setPixel(0, 0, {1, 2, 3, 0});
    layer.heatAt(0, 0) = 155;
    layer.heatAt(0, 1) = 155;
    layer.compose();
    EXPECT_EQ(layer.at(0, 0), (ColorEntry{1, 2, 3, 0}));
    // Heat 155 gives colour 252, above the input alpha of 250, so the pixel one row down is opaque
    // at 252.
    EXPECT_EQ(layer.at(0, 1)[3], 252);
}

TEST(ComposeFlamesTest, TheMaskTypeDecidesWhereFlamesShow)
{
    struct Case {
        std::uint8_t maskType;
        bool onMask;
        bool offMask;
    };
    // Only maskIn hides flames off the mask and only maskOut hides them on it; maskBoth and
    // maskContour show both sampled cells.
    const Case cases[] = {
        {maskIn, true, false}, {maskOut, false, true}, {maskBoth, true, true}, {maskContour, true, true}};
    for (const Case& c : cases) {
        Layer layer;
        layer.inputs.maskType = c.maskType;
        layer.heatAt(1, 2) = 155;
        layer.maskAt(1, 2) = 1;
        layer.heatAt(4, 2) = 155;
        layer.compose();
        EXPECT_EQ(layer.at(1, 2)[3] != 0, c.onMask) << int(c.maskType);
        EXPECT_EQ(layer.at(4, 2)[3] != 0, c.offMask) << int(c.maskType);
    }
}

TEST(ComposeFlamesTest, ColdPixelsTurnBlackOnlyForTheGlowAndOnlyWhereTransparent)
{
    for (bool useGlow : {false, true}) {
        Layer layer;
        layer.inputs.useGlow = useGlow;
        layer.setPixel(1, 1, {10, 20, 30, 0});
        layer.setPixel(2, 1, {10, 20, 30, 7});
        // No heat anywhere, so only the cold-pixel rule can change a byte.
        layer.compose();
        EXPECT_EQ(layer.at(1, 1), useGlow ? (ColorEntry{0, 0, 0, 0}) : (ColorEntry{10, 20, 30, 0}));
        EXPECT_EQ(layer.at(2, 1), (ColorEntry{10, 20, 30, 7}));
    }
}

TEST(ComposeFlamesTest, TheRowStrideSeparatesRows)
{
    // Rows 8 pixels apart for a 6-pixel picture: the padding stays alone.
    Layer layer;
    // Padding bytes and alphas start at 0x11; since that alpha is nonzero, the composed pixels
    // take the blend path and end at 255.
    layer.frame.assign(std::size_t(4 * 8 * 5), 0x11);
    std::fill(layer.heat.begin(), layer.heat.end(), std::uint8_t(155));
    composeFlames(layer.frame, 6, 5, 8, layer.heat, layer.mask, layer.colours, layer.inputs);
    for (int y = 1; y < 5; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t alpha = layer.frame[std::size_t(4 * (x + 8 * y) + 3)];
            EXPECT_EQ(alpha, x < 6 ? 255 : 0x11) << x << "," << y;
        }
    }
}

// Rows laid over several pixels at a time give the pixel rule's bytes at
// every vector level: every alpha on top over opaque pixels, runs with
// transparent and translucent pixels below (which leave the vector forms),
// empty layers over transparent pixels that carry colour, and rows of
// every length up to 13.
TEST(LayerOverTest, RowsGiveThePixelRulesBytes)
{
    std::uint32_t seed = 12345;
    auto next = [&] {
        // A fixed linear congruential sequence, so every run builds the same bytes; the top byte
        // of the state is used.
        seed = seed * 1664525u + 1013904223u;
        return std::uint8_t(seed >> 24);
    };
    constexpr std::size_t pixels = 256 * 8;
    std::vector<std::uint8_t> top(4 * pixels);
    std::vector<std::uint8_t> below(4 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint8_t* t = &top[4 * i];
        std::uint8_t* b = &below[4 * i];
        for (int c = 0; c < 3; ++c) {
            t[c] = next();
            b[c] = next();
        }
        // The top alpha runs through all 256 values in turn.
        t[3] = std::uint8_t(i % 256);
        // Mostly opaque below; a few runs transparent or translucent.
        const std::size_t run = i / 4 % 16;
        // Groups of four pixels cycle through 16 runs: run 5 transparent, run 9 a random odd
        // alpha, so never 0, and the rest opaque.
        b[3] = run == 5 ? 0 : run == 9 ? std::uint8_t(next() | 1) : 255;
        // Some groups of four and of eight empty on top, over opaque and
        // transparent.
        if (i / 4 % 7 == 3 || i / 8 % 9 == 4)
            std::fill_n(t, 4, std::uint8_t(0));
    }
    testing::VectorLevels levels;
    for (const std::size_t count : {pixels, std::size_t(1), std::size_t(3), std::size_t(5), std::size_t(13)}) {
        for (const std::size_t start : {std::size_t(0), std::size_t(1), std::size_t(2)}) {
            SCOPED_TRACE(std::to_string(count) + " pixels from " + std::to_string(start));
            // Only the full-length count can overrun, and only when start is above 0.
            if (start + count > pixels)
                continue;
            // Pixels outside the range keep their top bytes, so layRowOver must leave them alone
            // too.
            std::vector<std::uint8_t> expected = top;
            for (std::size_t i = start; i < start + count; ++i)
                layPixelOver(&expected[4 * i], &below[4 * i]);
            levels.forEach([&] {
                // Each pass through levels.forEach starts from an unmodified copy of top.
                std::vector<std::uint8_t> row = top;
                layRowOver(&row[4 * start], &below[4 * start], count);
                ASSERT_EQ(row, expected);
            });
        }
    }
}

} // namespace
} // namespace torvik
