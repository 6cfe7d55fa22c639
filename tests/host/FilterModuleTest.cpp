// The filter module as a host sees it: loaded from its file, called through
// xFilter with host records.

#include "HostFrame.h"
#include "ModuleFixture.h"

#include "host/HostServices.h"
#include "support/AddressSpace.h"
#include "support/TestPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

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

// A host that asks is told how each frame ended; the entry point still
// answers 0.
struct FrameEndedHost {
    std::vector<std::int32_t> outcomes;

    HostServices services(std::uint32_t size = sizeof(HostServices))
    {
        HostServices s{};
        s.structSize = size;
        s.context = this;
        s.frameEnded = [](void* context, std::int32_t outcome) {
            static_cast<FrameEndedHost*>(context)->outcomes.push_back(outcome);
        };
        return s;
    }
};

TEST_F(FilterModule, HostsThatAskAreToldHowEachFrameEnded)
{
    FrameEndedHost host;
    const HostServices services = host.services();
    module->setHostServices(&services);
    HostFrame rendered(16, 12);
    EXPECT_EQ(module->xFilter(0, &rendered.recordHandle), 0);
    HostFrame declined(16, 12);
    declined.destinationMap.right = 0;
    EXPECT_EQ(module->xFilter(0, &declined.recordHandle), 0);
    EXPECT_TRUE(declined.destinationUntouched());
    EXPECT_EQ(host.outcomes, (std::vector<std::int32_t>{0, 1}));

    // A host of the second version ends its struct before the call.
    host.outcomes.clear();
    const HostServices older = host.services(hostServicesSecondSize);
    module->setHostServices(&older);
    EXPECT_EQ(module->xFilter(0, &rendered.recordHandle), 0);
    EXPECT_TRUE(host.outcomes.empty());
    module->setHostServices(nullptr);
}

// Run in a child process: with the address space held short, a large frame
// cannot be rendered, and the host learns it.
[[noreturn]] void renderWithoutMemory(const LoadedModule& module)
{
    FrameEndedHost host;
    const HostServices services = host.services();
    module.setHostServices(&services);
    HostFrame frame(4000, 4000);
    std::int32_t result;
    {
        const testing::AddressSpaceLimit limit(8u << 20);
        result = module.xFilter(0, &frame.recordHandle);
    }
    const bool told = host.outcomes == std::vector<std::int32_t>{2};
    std::fprintf(stderr, "result %d, told %s, destination %s\n", int(result), told ? "out of memory" : "otherwise",
                 frame.destinationUntouched() ? "untouched" : "written");
    std::exit(0);
}

using FilterModuleDeathTest = FilterModule;

TEST_F(FilterModuleDeathTest, AFrameWithoutMemoryIsReported)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit this test sets";
#endif
    EXPECT_EXIT(renderWithoutMemory(*module), ::testing::ExitedWithCode(0),
                "result 0, told out of memory, destination untouched");
}

// Run in a child process: a host without a display asks for the settings
// dialog, which cannot be shown there.
[[noreturn]] void setupWithoutDisplay(const LoadedModule& module)
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        ::unsetenv(variable);
    std::int32_t endCode = -2;
    HostServices services{};
    services.structSize = sizeof(HostServices);
    services.context = &endCode;
    services.setupEnded = [](void* context, std::int32_t code) { *static_cast<std::int32_t*>(context) = code; };
    module.setHostServices(&services);
    HostFrame frame(16, 12);
    const std::int32_t result = module.xFilter(1, &frame.recordHandle);
    std::fprintf(stderr, "result %d, end code %d\n", int(result), int(endCode));
    std::exit(0);
}

TEST_F(FilterModuleDeathTest, TheSetupCallWithoutADisplayFailsWithAMessage)
{
    EXPECT_EXIT(setupWithoutDisplay(*module), ::testing::ExitedWithCode(0),
                "^torvik: the settings dialog cannot be shown: there is no display [^\n]*\nresult 0, end code -1\n$");
}

// A clip as a host keeps it: its own record, frames and settings handle.
struct Clip {
    int width;
    int height;
    FilterParameters parameters;
};

using Frames = std::vector<std::vector<std::uint8_t>>;

// Frames 0 to count − 1 of a clip, rendered through the module from the
// calling thread.
Frames renderClip(const LoadedModule& module, const Clip& clip, int count)
{
    HostFrame frame(clip.width, clip.height);
    frame.source = testing::paintTestPicture(clip.width, clip.height);
    frame.sourceMap.pixels = frame.source.data();
    frame.useSettings(makeTrack(clip.parameters));
    frame.record.frameCount = count - 1;
    Frames rendered;
    for (int index = 0; index < count; ++index) {
        frame.record.frameIndex = index;
        module.xFilter(0, &frame.recordHandle);
        rendered.push_back(frame.destination);
    }
    return rendered;
}

int framesThatDiffer(const Frames& frames, const Frames& expected)
{
    int differ = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        differ += i >= frames.size() || frames[i] != expected[i] ? 1 : 0;
    return differ;
}

// Two clips of other sizes and settings rendered at once from two threads,
// as a host renders two clips side by side: each clip's frames are the very
// frames it gives when rendered alone.
TEST_F(FilterModule, TwoClipsOnTwoThreadsGiveTheFramesEachGivesAlone)
{
    constexpr int count = 100;
    FilterParameters sparks = defaultParameters();
    sparks.speckle = 60;
    sparks.useSpark = 1;
    FilterParameters drops = defaultParameters();
    drops.speckle = 40;
    drops.useDroplet = 1;
    drops.useGlow = 1;
    const Clip clips[2] = {{96, 72, sparks}, {80, 60, drops}};
    const Frames alone[2] = {renderClip(*module, clips[0], count), renderClip(*module, clips[1], count)};

    Frames together[2];
    std::thread first([&] { together[0] = renderClip(*module, clips[0], count); });
    std::thread second([&] { together[1] = renderClip(*module, clips[1], count); });
    first.join();
    second.join();
    for (int clip = 0; clip < 2; ++clip)
        EXPECT_EQ(framesThatDiffer(together[clip], alone[clip]), 0) << "clip " << clip << ", of " << count << " frames";
}

// Records that name one clip (one settings handle, or none at all) share
// its simulation: from two threads they take turns on it, and every frame
// is rendered.
TEST_F(FilterModule, RecordsOfOneClipOnTwoThreadsTakeTurns)
{
    constexpr int count = 40;
    // Told from both threads at once.
    std::atomic<int> rendered = 0;
    HostServices services{};
    services.structSize = sizeof(HostServices);
    services.context = &rendered;
    services.frameEnded = [](void* context, std::int32_t outcome) {
        if (outcome == 0)
            ++*static_cast<std::atomic<int>*>(context);
    };
    module->setHostServices(&services);
    for (const bool withSettings : {true, false}) {
        SCOPED_TRACE(withSettings ? "one settings handle" : "no settings");
        rendered = 0;
        HostFrame first(96, 72);
        HostFrame second(80, 60);
        if (withSettings) {
            first.useSettings(makeTrack(defaultParameters()));
            second.record.settingsHandle = first.record.settingsHandle;
        }
        int written[2] = {0, 0};
        const auto render = [&](HostFrame& frame, int& framesWritten) {
            for (int index = 0; index < count; ++index) {
                std::fill(frame.destination.begin(), frame.destination.end(), testing::untouched);
                frame.record.frameIndex = index;
                module->xFilter(0, &frame.recordHandle);
                framesWritten += frame.destinationUntouched() ? 0 : 1;
            }
        };
        std::thread one([&] { render(first, written[0]); });
        std::thread two([&] { render(second, written[1]); });
        one.join();
        two.join();
        EXPECT_EQ(written[0], count);
        EXPECT_EQ(written[1], count);
        EXPECT_EQ(rendered, 2 * count);
    }
    module->setHostServices(nullptr);
}

} // namespace
} // namespace torvik
