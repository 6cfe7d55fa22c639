// The filter module as a host sees it: loaded from its file, called through
// xFilter with host records.

#include "HostFrame.h"
#include "ModuleFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace torvik {
namespace {

using testing::HostFrame;

using FilterModule = testing::ModuleFixture;

TEST_F(FilterModule, ExecuteRendersIntoTheDestination)
{
    HostFrame frame(16, 12);
    frame.record.frameIndex = 0;
    frame.useSettings(makeTrack(defaultParameters()));
    EXPECT_EQ(module->xFilter(0, &frame.recordHandle), 0);
    // Without a transition the flame layer starts from transparent black,
    // and the bottom row never receives heat.
    EXPECT_FALSE(frame.destinationUntouched());
    EXPECT_TRUE(std::all_of(frame.destination.begin(), frame.destination.begin() + 16 * 4,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(frame.source.begin(), frame.source.end(), [](std::uint8_t b) { return b == 0x80; }));
}

TEST_F(FilterModule, OtherSelectorsLeaveTheFrameAlone)
{
    for (std::int16_t selector : {std::int16_t(2), std::int16_t(-1), std::int16_t(32767)}) {
        SCOPED_TRACE(selector);
        HostFrame frame(16, 12);
        frame.useSettings(makeTrack(defaultParameters()));
        const auto settings = frame.settings;
        EXPECT_EQ(module->xFilter(selector, &frame.recordHandle), 0);
        EXPECT_TRUE(frame.destinationUntouched());
        EXPECT_EQ(frame.settings, settings);
    }
}

TEST_F(FilterModule, NoRecordIsIgnored)
{
    EXPECT_EQ(module->xFilter(0, nullptr), 0);
    HostFrameRecord* noRecord = nullptr;
    EXPECT_EQ(module->xFilter(0, &noRecord), 0);
    EXPECT_EQ(module->xFilter(1, nullptr), 0);
}

TEST_F(FilterModule, EmptyOrInvertedMapsAreNotDrawn)
{
    struct Case {
        const char* what;
        std::function<void(PixelMap&)> bounds;
    };
    const Case cases[] = {
        {"width 0", [](PixelMap& m) { m.right = 0; }},
        {"height 0", [](PixelMap& m) { m.bottom = 0; }},
        {"negative width", [](PixelMap& m) { m.left = 17; }},
        {"negative height", [](PixelMap& m) { m.top = 13; }},
        {"too large", [](PixelMap& m) { m.right = m.bottom = 1 << 30; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFrame frame(16, 12);
        c.bounds(frame.destinationMap);
        EXPECT_EQ(module->xFilter(0, &frame.recordHandle), 0);
        EXPECT_TRUE(frame.destinationUntouched());
    }
}

} // namespace
} // namespace torvik
