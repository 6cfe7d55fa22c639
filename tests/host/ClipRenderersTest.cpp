// The module's simulations, one per clip: found again by the clip's
// settings handle, bounded, shared when the dialog makes a clip's handle,
// and freed only once no call renders on them.

#include "host/ClipRenderers.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace torvik {
namespace {

// Settings handles of distinct clips; only their addresses count.
std::array<std::uint8_t*, ClipRenderers::mostClips + 2> handles{};

const void* clip(std::size_t i) { return &handles[i]; }

TEST(ClipRenderers, EachClipKeepsItsOwnRenderer)
{
    ClipRenderers renderers;
    const auto first = renderers.of(clip(0));
    const auto second = renderers.of(clip(1));
    const auto withoutSettings = renderers.of(nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(withoutSettings, first);
    EXPECT_NE(withoutSettings, second);
    EXPECT_EQ(renderers.of(clip(0)), first);
    EXPECT_EQ(renderers.of(clip(1)), second);
    EXPECT_EQ(renderers.of(nullptr), withoutSettings);
    EXPECT_EQ(renderers.size(), 3u);
}

TEST(ClipRenderers, TheLeastRecentlyRenderedClipGivesUpItsRendererWhenAllPlacesAreTaken)
{
    ClipRenderers renderers;
    std::weak_ptr<ClipRenderer> first = renderers.of(clip(0));
    std::weak_ptr<ClipRenderer> second = renderers.of(clip(1));
    for (std::size_t i = 2; i < ClipRenderers::mostClips; ++i)
        renderers.of(clip(i));
    // The first clip renders again, so the second is now the oldest.
    renderers.of(clip(0));
    renderers.of(clip(ClipRenderers::mostClips));
    EXPECT_EQ(renderers.size(), ClipRenderers::mostClips);
    EXPECT_TRUE(second.expired());
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(renderers.of(clip(0)), first.lock());
}

TEST(ClipRenderers, ARendererGivenUpDuringACallLivesUntilTheCallLetsItGo)
{
    ClipRenderers renderers;
    auto rendering = renderers.of(clip(0));
    const std::weak_ptr<ClipRenderer> watch = rendering;
    for (std::size_t i = 1; i <= ClipRenderers::mostClips; ++i)
        renderers.of(clip(i));
    EXPECT_FALSE(watch.expired());
    EXPECT_NE(renderers.of(clip(0)), rendering);
    rendering.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(ClipRenderers, AHandleMadeByTheDialogContinuesItsClipsRenderer)
{
    ClipRenderers renderers;
    const auto dialogs = renderers.of(nullptr);
    renderers.share(nullptr, clip(0));
    EXPECT_EQ(renderers.of(clip(0)), dialogs);
    EXPECT_EQ(renderers.of(nullptr), dialogs);

    // A handle the host had used before for another clip is taken over.
    const auto other = renderers.of(clip(2));
    const auto known = renderers.of(clip(1));
    renderers.share(clip(2), clip(1));
    EXPECT_EQ(renderers.of(clip(1)), other);
    EXPECT_NE(renderers.of(clip(1)), known);

    // An unknown clip has nothing to share.
    renderers.share(clip(5), clip(6));
    EXPECT_EQ(renderers.size(), 4u);
}

} // namespace
} // namespace torvik
