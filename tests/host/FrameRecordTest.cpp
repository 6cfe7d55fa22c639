/*
 * Checks how FrameRecord builds source and destination pixel maps for a frame and links them into
 * the host record reached through its handle. It also covers frames stored top-down, row sizes too
 * large for 32 bits, and owned buffers that hold extra rows for fields. The last two tests cover
 * the record's own copy of the settings and the row flip that also swaps red and blue.
 */
#include "host/FrameRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace torvik {
namespace {

TEST(FrameRecord, MapsCoverTheWholeFrameAndTheRecordReachesThem)
{
    // Five pixels at four bytes each give 20-byte rows, so three rows need 60 bytes, matching the
    // rowBytes checked below.
    std::vector<std::uint8_t> source(frameBytes(5, 3));
    std::vector<std::uint8_t> destination(source.size());
    FrameRecord frame;
    frame.setSource(5, 3, source.data());
    frame.setDestination(5, 3, destination.data());

    for (const PixelMap* map : {&frame.sourceMap, &frame.destinationMap}) {
        EXPECT_EQ(map->left, 0);
        EXPECT_EQ(map->top, 0);
        EXPECT_EQ(map->right, 5);
        EXPECT_EQ(map->bottom, 3);
        EXPECT_EQ(map->rowBytes, 20);
        EXPECT_EQ(map->bitsPerPixel, 32);
    }
    // The record reaches each map through a pointer to a pointer. With no settings given, its
    // settings handle stays null.
    HostFrameRecord& record = *frame.recordHandle;
    EXPECT_EQ((*record.sourceMap)->pixels, source.data());
    EXPECT_EQ((*record.destinationMap)->pixels, destination.data());
    EXPECT_EQ(record.settingsHandle, nullptr);
}

// A frame stored top-down is mapped from row 0, the bottom of the picture
// and the last row in memory, with a negative row spacing.
TEST(FrameRecord, TopDownMapsStartAtTheirLastRowAndStepBack)
{
    std::vector<std::uint8_t> source(frameBytes(5, 3));
    std::vector<std::uint8_t> destination(source.size());
    FrameRecord frame;
    frame.setTopDownFrames(5, 3, source.data(), destination.data());
    // With three rows, the last row begins 2 × 20 = 40 bytes in, and each step of −20 moves up one
    // row in memory.
    EXPECT_EQ(frame.sourceMap.pixels, source.data() + 2 * 20);
    EXPECT_EQ(frame.destinationMap.pixels, destination.data() + 2 * 20);
    for (const PixelMap* map : {&frame.sourceMap, &frame.destinationMap}) {
        EXPECT_EQ(map->rowBytes, -20);
        EXPECT_EQ(map->right, 5);
        EXPECT_EQ(map->bottom, 3);
    }
}

TEST(FrameRecord, AWidthWhoseRowBytesOverflowGetsNoRowBytes)
{
    // (max / 4 + 1) × 4 exceeds the int32 range, so rowBytes falls back to 0. One pixel fewer fits
    // exactly.
    const PixelMap map = frameMap(std::numeric_limits<std::int32_t>::max() / 4 + 1, 1, nullptr);
    EXPECT_EQ(map.rowBytes, 0);
    EXPECT_EQ(frameMap(std::numeric_limits<std::int32_t>::max() / 4, 1, nullptr).rowBytes,
              std::numeric_limits<std::int32_t>::max() / 4 * 4);
}

TEST(FrameRecord, OwnedFramesHoldTwiceTheRowsForFields)
{
    const struct {
        std::int16_t fieldFlags;
        std::size_t bytes;
    } cases[] = {{0, 7 * 4 * 4}, {0x0100, 7 * 8 * 4}, {0x0100 | fieldsOff, 7 * 4 * 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fieldFlags);
        OwningFrameRecord frame(7, 4, c.fieldFlags);
        EXPECT_EQ(frame.source.size(), c.bytes);
        EXPECT_EQ(frame.destination.size(), c.bytes);
        EXPECT_EQ(frame.sourceMap.bottom, 4);
        EXPECT_EQ(frame.sourceMap.pixels, frame.source.data());
        EXPECT_EQ(frame.destinationMap.pixels, frame.destination.data());
        EXPECT_EQ(frame.record.fieldFlags, c.fieldFlags);
    }
}

TEST(FrameRecord, SettingsAreTheRecordsOwnCopy)
{
    OwningFrameRecord frame(2, 2);
    KeyTrack track;
    track.bytes[0] = 9;
    track.bytes[KeyTrack::size - 1] = 7;
    frame.useSettings(track);
    // Changing the track after useSettings must not reach the record's copy.
    track.bytes[0] = 1;
    ASSERT_NE(frame.record.settingsHandle, nullptr);
    EXPECT_EQ(*frame.record.settingsHandle, frame.settings.data());
    EXPECT_EQ(frame.settings[0], 9);
    EXPECT_EQ(frame.settings[KeyTrack::size - 1], 7);
}

TEST(FrameRecord, FlippingMirrorsTheRowsAndSwapsRedAndBlue)
{
    // Two rows of two pixels, top-down red, green, blue, alpha.
    const std::vector<std::uint8_t> topDown = {
        1,  2,  3,  4,  5,  6,  7,  8,  // top row
        11, 12, 13, 14, 15, 16, 17, 18, // bottom row
    };
    const std::vector<std::uint8_t> bottomUp = {
        13, 12, 11, 14, 17, 16, 15, 18, // bottom row first, blue before red
        3,  2,  1,  4,  7,  6,  5,  8,
    };
    std::vector<std::uint8_t> out(topDown.size());
    // Applying the same flip to the result gives back the input.
    flipRowsSwapRedBlue(topDown.data(), out.data(), 2, 2);
    EXPECT_EQ(out, bottomUp);
    flipRowsSwapRedBlue(bottomUp.data(), out.data(), 2, 2);
    EXPECT_EQ(out, topDown);
}

} // namespace
} // namespace torvik
