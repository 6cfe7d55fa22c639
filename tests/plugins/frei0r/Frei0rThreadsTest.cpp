// Two instances of torvik.so updated from two threads at once, as an editor
// renders two clips side by side: each gives the very frames it gives alone.

#include "ChangingParameters.h"
#include "Frei0rHost.h"

#include "support/FrameRows.h"
#include "support/TestPicture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace torvik {
namespace {

constexpr int width = 160;
constexpr int height = 120;
constexpr int frames = 40;

using Frames = std::vector<std::vector<std::uint8_t>>;

Frames renderClip(const testing::Frei0rPlugin& plugin, int seed)
{
    testing::Frei0rInstance instance(plugin, width, height);
    const std::vector<std::uint8_t> source =
        testing::flipAndSwap(testing::paintTestPicture(width, height), width, height);
    Frames rendered;
    for (int frame = 0; frame < frames; ++frame) {
        testing::setChangingParameters(instance, frame, seed);
        rendered.push_back(instance.render(frame / 25.0, source));
    }
    return rendered;
}

TEST(Frei0rThreads, TwoInstancesOnTwoThreadsGiveTheFramesEachGivesAlone)
{
    testing::Frei0rPlugin plugin(TORVIK_FREI0R_PLUGIN);
    ASSERT_TRUE(plugin.loaded()) << plugin.error;
    ASSERT_EQ(plugin.init(), 1);
    const Frames aloneFirst = renderClip(plugin, 1);
    const Frames aloneSecond = renderClip(plugin, 2);
    ASSERT_NE(aloneFirst, aloneSecond);

    Frames first, second;
    std::thread one([&] { first = renderClip(plugin, 1); });
    std::thread two([&] { second = renderClip(plugin, 2); });
    one.join();
    two.join();
    EXPECT_TRUE(first == aloneFirst);
    EXPECT_TRUE(second == aloneSecond);
    plugin.deinit();
}

} // namespace
} // namespace torvik
