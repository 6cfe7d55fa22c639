#include "renderer/ColorTable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace torvik {
namespace {

constexpr Colour white = 0xFFFFFF, yellow = 0x00FFFF, red = 0x0000FF, black = 0x000000;

ColorEntry entry(std::uint8_t red, std::uint8_t green, std::uint8_t blue) { return {blue, green, red, 0}; }

TEST(FirePaletteTest, QuotedEntries)
{
    struct Case {
        int index;
        Rgb colour;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},         {1, {0, 0, 24}},      {8, {8, 0, 40}},       {23, {128, 0, 0}},
        {40, {184, 4, 0}},      {71, {252, 64, 0}},   {72, {252, 68, 250}},  {73, {252, 68, 250}},
        {74, {252, 72, 250}},   {75, {252, 72, 250}}, {76, {252, 76, 0}},    {138, {252, 204, 0}},
        {187, {252, 252, 0}},   {188, {252, 252, 4}}, {204, {252, 252, 64}}, {247, {252, 252, 220}},
        {255, {252, 252, 252}},
    };
    for (const Case& c : cases) {
        const Rgb& p = builtInFirePalette[std::size_t(c.index)];
        EXPECT_EQ(p.red, c.colour.red) << c.index;
        EXPECT_EQ(p.green, c.colour.green) << c.index;
        EXPECT_EQ(p.blue, c.colour.blue) << c.index;
    }
}

TEST(FirePaletteTest, RisesThroughRedAndYellowToWhite)
{
    // Apart from the fleck at 72 to 75, no channel ever falls but blue in the
    // dark purple start, and red and green never fall at all.
    for (std::size_t m = 1; m < 256; ++m) {
        EXPECT_GE(builtInFirePalette[m].red, builtInFirePalette[m - 1].red) << m;
        EXPECT_GE(builtInFirePalette[m].green, builtInFirePalette[m - 1].green) << m;
    }
}

TEST(ColorTableTest, BuiltInPaletteInPixelByteOrder)
{
    FilterParameters parameters = defaultParameters();
    parameters.useCustomPalette = 0;
    ColorTable ramp{}, table{};
    buildColorTable(parameters, ramp, table);
    EXPECT_EQ(table[73], entry(252, 68, 250));
    EXPECT_EQ(table[40], entry(184, 4, 0));
    EXPECT_EQ(table[255], entry(252, 252, 252));
    EXPECT_EQ(ramp, ColorTable{}); // the ramp is not involved
}

TEST(ColorRampTest, DefaultStops)
{
    ColorTable ramp{};
    buildColorRamp(ramp, white, yellow, red, black, 0, 85, 171, 255);
    EXPECT_EQ(ramp[0], entry(255, 255, 255));
    EXPECT_EQ(ramp[1], entry(255, 255, 252)); // blue falls by 255 / 85 = 3 an entry
    EXPECT_EQ(ramp[84], entry(255, 255, 3));
    EXPECT_EQ(ramp[85], entry(255, 255, 0));
    EXPECT_EQ(ramp[86], entry(255, 252, 0)); // green by 255 / 86
    EXPECT_EQ(ramp[170], entry(255, 2, 0));
    EXPECT_EQ(ramp[171], entry(255, 0, 0));
    // The last segment eases: it hardly moves at first and ends short of c3.
    EXPECT_EQ(ramp[172], entry(254, 0, 0));
    EXPECT_EQ(ramp[200], entry(244, 0, 0));
    EXPECT_EQ(ramp[254], entry(8, 0, 0));
    EXPECT_EQ(ramp[255], entry(0, 0, 0));
    for (int i = 1; i < 85; ++i)
        EXPECT_LT(ramp[std::size_t(i)][0], ramp[std::size_t(i - 1)][0]) << i;
}

TEST(ColorRampTest, EntryTwoFiftyFiveAndTheFourthByteAreNeverWritten)
{
    struct Case {
        int s0, s1, s2, s3;
    };
    for (const Case& c : {Case{0, 85, 171, 255}, Case{255, 255, 255, 255}, Case{0, 0, 0, 0}, Case{10, 20, 255, 255}}) {
        ColorTable ramp;
        for (ColorEntry& e : ramp)
            e.fill(0x77);
        buildColorRamp(ramp, white, yellow, red, black, c.s0, c.s1, c.s2, c.s3);
        EXPECT_EQ(ramp[255], (ColorEntry{0x77, 0x77, 0x77, 0x77})) << c.s0 << " " << c.s3;
        EXPECT_TRUE(std::all_of(ramp.begin(), ramp.end(), [](const ColorEntry& e) { return e[3] == 0x77; }));
    }
}

TEST(ColorRampTest, StopsAtOnePositionSkipTheSegmentBetweenThem)
{
    ColorTable ramp{};
    buildColorRamp(ramp, white, yellow, red, black, 0, 100, 100, 255);
    // The second segment writes only its first entry, which the third
    // segment then starts with c2.
    EXPECT_EQ(ramp[99], entry(255, 255, 2));
    EXPECT_EQ(ramp[100], entry(255, 0, 0));
    EXPECT_EQ(ramp[101], entry(254, 0, 0));

    // Everything at 0: c3 from entry 0 on.
    buildColorRamp(ramp, white, yellow, red, black, 0, 0, 0, 0);
    EXPECT_EQ(ramp[0], entry(0, 0, 0));
    EXPECT_EQ(ramp[200], entry(0, 0, 0));
}

TEST(ColorRampTest, FirstSegmentStepsExactly)
{
    ColorTable ramp{};
    buildColorRamp(ramp, red, black, black, black, 10, 95, 200, 255);
    EXPECT_EQ(ramp[9][2], 255); // c0 below the first stop
    EXPECT_EQ(ramp[10][2], 255);
    EXPECT_EQ(ramp[11][2], 252);
    EXPECT_EQ(ramp[94][2], 3);
    EXPECT_EQ(ramp[95][2], 0);
}

TEST(ColorRampTest, PositionsOutOfOrderLetLaterSegmentsOverwrite)
{
    ColorTable ramp{};
    buildColorRamp(ramp, white, yellow, red, black, 200, 100, 50, 150);
    // c0 fills up to 199, the second segment is empty but writes c1 at 100,
    // the third runs from 50 to 149 over it, and c3 from 150 to 254.
    EXPECT_EQ(ramp[0], entry(255, 255, 255));
    EXPECT_EQ(ramp[50], entry(255, 0, 0));
    EXPECT_EQ(ramp[100], entry(223, 0, 0));
    EXPECT_EQ(ramp[150], entry(0, 0, 0));
    EXPECT_EQ(ramp[254], entry(0, 0, 0));
}

TEST(ColorTableTest, CustomStopsAreReadBackReversed)
{
    FilterParameters parameters = defaultParameters();
    parameters.useCustomPalette = 1;
    ColorTable ramp{}, table{};
    buildColorTable(parameters, ramp, table);
    // Stop 0 (black, position 255) colours the dark end, stop 3 (white,
    // position 0) the core.
    EXPECT_EQ(table[0], entry(0, 0, 0));
    EXPECT_EQ(table[1], entry(8, 0, 0));
    EXPECT_EQ(table[255], entry(255, 255, 255));
    EXPECT_EQ(table[255 - 85], entry(255, 255, 0));
    EXPECT_EQ(table[255 - 171], entry(255, 0, 0));
    for (std::size_t m = 0; m < 256; ++m)
        EXPECT_EQ(table[m], ramp[255 - m]) << m;
}

} // namespace
} // namespace torvik
