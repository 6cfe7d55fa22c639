/*
 * Tests extractMask, stampSquare and extractContour using a fixture that pairs a
 * four-byte-per-pixel source with a plane of (width + 4) × (height + 5) cells. Brightness tests
 * paint one colour over the picture and read a single cell. Transition tests only check whether
 * anything was stamped and that every stamp is 255. Read together, the expectations place pixel
 * (x, y) on cell (x + 2, y + 3) and sample only pixels with x ≤ width − 3 and y ≤ height − 4.
 * Squares, by contrast, are centred on cell (x + 2, y + 2).
 */
#include "renderer/MaskExtraction.h"

#include "renderer/SweepCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace torvik {
namespace {

// A source picture and a plane of the matching size.
struct MaskFixture {
    int width;
    int height;
    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> plane;

    // A 10 × 10 picture gets 400 source bytes and a plane of 14 × 15 = 210 cells, all zero.
    MaskFixture(int w, int h)
        : width(w), height(h), source(std::size_t(4 * w * h), 0), plane(std::size_t((w + 4) * (h + 5)), 0)
    {
    }

    // Bytes go in blue, green, red, alpha order, so callers pass the channels reversed relative to
    // the Case fields.
    void fill(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha)
    {
        for (std::size_t i = 0; i < source.size(); i += 4) {
            source[i] = blue;
            source[i + 1] = green;
            source[i + 2] = red;
            source[i + 3] = alpha;
        }
    }

    // Rows are width + 4 cells apart, matching the plane's allocation.
    std::uint8_t& cell(int column, int row) { return plane[std::size_t(row * (width + 4) + column)]; }
    int written() const
    {
        return int(std::count_if(plane.begin(), plane.end(), [](auto v) { return v != 0; }));
    }
    void extract(MaskInputs inputs) { extractMask(source, width, height, plane, inputs); }
};

TEST(ExtractMaskTest, BrightnessGatedByAlpha)
{
    struct Case {
        std::uint8_t red, green, blue, alpha;
        bool invert;
        bool useAlphaChannel;
        int expected; // −1: left as it was
    };
    // Unless alpha gates it out, the result is the largest channel, or 255 minus it when inverted:
    // {10, 200, 30} gives 200, and inverted white gives 0.
    const Case cases[] = {
        {10, 200, 30, 255, false, false, 200},                                    // the largest channel
        {10, 20, 230, 1, false, false, 230},   {90, 90, 90, 0, false, false, -1}, // transparent: no source
        {90, 90, 90, 0, false, true, 90},                                         // unless the alpha channel is ignored
        {0, 0, 0, 255, true, false, 255},                                         // inverted black burns
        {255, 255, 255, 255, true, false, 0},  {0, 0, 0, 0, true, false, -1},     {0, 0, 0, 0, true, true, 255},
    };
    for (const Case& c : cases) {
        MaskFixture f(10, 10);
        // Pre-filling with 77 keeps a cell that was skipped distinct from one written as zero.
        std::fill(f.plane.begin(), f.plane.end(), std::uint8_t(77));
        f.fill(c.blue, c.green, c.red, c.alpha);
        f.extract({c.invert, c.useAlphaChannel, {}});
        // Cell (4, 5) holds pixel (2, 2), which lies well inside the sampled area.
        EXPECT_EQ(f.cell(4, 5), c.expected < 0 ? 77 : c.expected)
            << int(c.red) << "," << int(c.green) << "," << int(c.blue) << "," << int(c.alpha) << " invert " << c.invert
            << " alpha ignored " << c.useAlphaChannel;
    }
}

TEST(ExtractMaskTest, TheLastColumnsAndRowsOfTheSourceAreNeverSampled)
{
    MaskFixture f(10, 10);
    f.fill(255, 255, 255, 255);
    f.extract({});
    // Pixels x ≤ 7 and y ≤ 6 land on cells 2..9 by 3..9.
    for (int row = 0; row < 15; ++row)
        for (int column = 0; column < 14; ++column)
            EXPECT_EQ(f.cell(column, row), column >= 2 && column <= 9 && row >= 3 && row <= 9 ? 255 : 0)
                << column << "," << row;
}

TEST(ExtractMaskTest, PixelsMapOneToOneOntoTheirCells)
{
    MaskFixture f(6, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x) {
            // Only green is set, so each pixel's brightness is its own value 10y + x + 1, and a
            // misplaced pixel shows up as a wrong number.
            std::uint8_t* pixel = &f.source[std::size_t(4 * (x + y * 6))];
            pixel[1] = std::uint8_t(10 * y + x + 1);
            pixel[3] = 255;
        }
    f.extract({});
    // With a 6 × 8 picture this checks pixels x ≤ 3 and y ≤ 4, the sampled range.
    for (int y = 0; y + 3 < 8; ++y)
        for (int x = 0; x + 2 < 6; ++x)
            EXPECT_EQ(f.cell(x + 2, y + 3), 10 * y + x + 1);
}

TEST(ExtractMaskTest, TransitionsStampOnlyWhereTheSourceQualifies)
{
    struct Case {
        std::uint8_t alpha;
        bool invert;
        bool useAlphaChannel;
        bool stamped;
    };
    // The source is black throughout. With invert on, the transparent source stamps and the opaque
    // one does not, whether or not the alpha channel is ignored.
    const Case cases[] = {
        {255, false, false, true}, {0, false, false, false},  {0, false, true, true},
        {0, true, false, true},    {255, true, false, false}, {255, true, true, false},
    };
    for (const Case& c : cases)
        for (int type : {effectBlend, effectPage, effectGate, effectHole}) {
            MaskFixture f(60, 40);
            f.fill(0, 0, 0, c.alpha);
            f.extract({c.invert, c.useAlphaChannel, {true, type, 0, 128.0f}});
            EXPECT_EQ(f.written() > 0, c.stamped) << "type " << type << " alpha " << int(c.alpha);
            // Black gives brightness 0, or 255 when inverted, so any other value would mean a
            // stamp or sample went astray.
            EXPECT_TRUE(std::all_of(f.plane.begin(), f.plane.end(), [](auto v) { return v == 0 || v == 255; }));
        }
}

TEST(ExtractMaskTest, AnUnknownTransitionTypeWritesNothing)
{
    MaskFixture f(60, 40);
    f.fill(255, 255, 255, 255);
    // Type 4 lies past the four named effects.
    f.extract({false, false, {true, 4, 0, 128.0f}});
    EXPECT_EQ(f.written(), 0);
}

TEST(ExtractMaskTest, GateStampsARingAroundTheCentre)
{
    MaskFixture f(100, 100);
    f.fill(0, 0, 0, 255);
    f.extract({false, false, {true, effectGate, 0, 128.0f}});
    // Half the 100-pixel width scaled by a progress of 128/255 gives 50 × 0.502 ≈ 25.1.
    const float radius = 50.0f * 128.0f / 255.0f; // about 25.1
    int ringCells = 0;
    for (int row = 0; row < 105; ++row)
        for (int column = 0; column < 104; ++column) {
            if (f.cell(column, row) == 0)
                continue;
            ++ringCells;
            // Squares are centred on cell (x + 2, y + 2) of a point at
            // radius × wobble (0.84 to 1.012) from (50, 50).
            const float distance = std::hypot(float(column - 52), float(row - 52));
            // Allowed distances run from about 15.1 to 31.4. The 6 covers a nine-by-nine square's
            // corner at 4√2 ≈ 5.7.
            EXPECT_GT(distance, radius * 0.84f - 6.0f) << column << "," << row;
            EXPECT_LT(distance, radius * 1.012f + 6.0f) << column << "," << row;
        }
    EXPECT_GT(ringCells, 600);
    // Cell (52, 52) is pixel (50, 50), the ring's centre.
    EXPECT_EQ(f.cell(52, 52), 0); // the middle stays free
}

TEST(ExtractMaskTest, PageStampsOneSquarePerColumnOnTheEdge)
{
    MaskFixture f(80, 60);
    f.fill(0, 0, 0, 255);
    f.extract({false, false, {true, effectPage, 0, 128.0f}});
    // Every column of the picture whose edge lies inside has the stamp's
    // centre cell set.
    int edgeColumns = 0;
    for (int x = 0; x < 80; ++x) {
        const float progress = 128.0f / 255.0f;
        // A negative result means that column's edge lies outside the picture, so nothing is
        // expected there.
        const int y = sweepPosition(x, progress, 80, 60, 0);
        if (y < 0)
            continue;
        ++edgeColumns;
        EXPECT_EQ(f.cell(x + 2, y + 2), 255) << x;
    }
    EXPECT_GT(edgeColumns, 40);
}

TEST(StampSquareTest, ANineByNineBlockClippedToThePlane)
{
    struct Case {
        int x;
        int y;
        int cells;
    };
    // Each square covers its centre (x + 2, y + 2) ± 4, clipped to columns 0..width + 3 and rows
    // 0..height + 3. For example, x = −2 puts the centre on column 0 and leaves columns 0..4,
    // which gives 5 × 9 = 45 cells.
    const Case cases[] = {
        {10, 10, 81}, {-2, 10, 45}, // columns 0 to 4
        {10, -2, 45},               // rows 0 to 4
        {10, 17, 81},               // rows 15 to 23: the last row that may be stamped is height + 3
        {10, 18, 72},               // rows 16 to 24, clipped to 23
        {21, 3, 45},                // columns 19 to 27, clipped to 23
    };
    for (const Case& c : cases) {
        MaskFixture f(20, 20);
        // The picture size is passed here, not the plane size.
        stampSquare(c.x, c.y, 20, 20, f.plane);
        EXPECT_EQ(f.written(), c.cells) << c.x << "," << c.y;
        for (int column = 0; column < 24; ++column)
            EXPECT_EQ(f.cell(column, 24), 0); // the plane's top row is never stamped
    }
}

TEST(ExtractContourTest, AFilledRectangleBecomesItsOutline)
{
    MaskFixture f(12, 12);
    for (int row = 5; row <= 9; ++row)
        for (int column = 5; column <= 9; ++column)
            f.cell(column, row) = 100;
    // The 5 × 5 block of 100 should keep only its 16 border cells.
    extractContour(f.plane, 12, 12);
    for (int row = 0; row < 17; ++row)
        for (int column = 0; column < 16; ++column) {
            const bool inRectangle = column >= 5 && column <= 9 && row >= 5 && row <= 9;
            const bool onRing = inRectangle && (column == 5 || column == 9 || row == 5 || row == 9);
            EXPECT_EQ(f.cell(column, row), onRing ? 100 : 0) << column << "," << row;
        }
}

TEST(ExtractContourTest, CellsOfOneAreClearedAndTheMarginIsLeftAlone)
{
    MaskFixture f(12, 12);
    f.cell(3, 3) = 1;
    f.cell(0, 5) = 1; // column 0 lies outside the thinned range
    extractContour(f.plane, 12, 12);
    EXPECT_EQ(f.cell(3, 3), 0);
    // A cell of 1 in column 0 survives unchanged.
    EXPECT_EQ(f.cell(0, 5), 1);
}

} // namespace
} // namespace torvik
