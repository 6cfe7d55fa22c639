// The filter module as a host sees it: loaded from its file, called through
// xFilter with host records.

#include "HostFrame.h"
#include "ModuleFixture.h"

#include "host/HostServices.h"
#include "support/AddressSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

} // namespace
} // namespace torvik
