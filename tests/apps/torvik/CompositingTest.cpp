// The effect's output laid over a backdrop with its straight alpha.

#include "Compositing.h"
#include "Errors.h"

#include <gtest/gtest.h>

namespace torvik::cli {
namespace {

Frame pixel(std::array<std::uint8_t, 4> bgra)
{
    Frame frame(1, 1);
    std::copy(bgra.begin(), bgra.end(), frame.pixels.begin());
    return frame;
}

TEST(Compositing, OverABackground)
{
    using Pixel = std::array<std::uint8_t, 4>;
    const struct {
        Pixel top, below, expected;
    } cases[] = {
        {{10, 20, 30, 255}, {200, 200, 200, 255}, {10, 20, 30, 255}}, // opaque fire hides the picture
        {{10, 20, 30, 0}, {200, 100, 50, 255}, {200, 100, 50, 255}},  // transparent fire shows it unchanged
        {{0, 0, 255, 128}, {255, 0, 0, 255}, {127, 0, 128, 255}},     // half and half, rounded
        {{0, 0, 255, 128}, {255, 0, 0, 0}, {0, 0, 255, 128}},         // over nothing it keeps its own
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},                   // nothing over nothing
        {{0, 0, 255, 255}, {255, 255, 255, 128}, {0, 0, 255, 255}},   // over a translucent picture
        {{0, 0, 200, 100}, {100, 100, 100, 100}, {38, 38, 162, 161}}, // both translucent
    };
    for (const auto& c : cases) {
        Frame top = pixel(c.top);
        composite(top, pixel(c.below));
        EXPECT_EQ(Pixel({top.pixels[0], top.pixels[1], top.pixels[2], top.pixels[3]}), c.expected);
    }
}

TEST(Compositing, OverADeepBackground)
{
    // The 8-bit layer widened exactly (v × 257) over 16-bit values, by the
    // same rule and rounding.
    using Pixel = std::array<std::uint8_t, 4>;
    using Deep = std::array<std::uint16_t, 4>;
    const struct {
        Pixel top;
        Deep below, expected;
    } cases[] = {
        {{10, 20, 30, 0}, {801, 4003, 65535, 65535}, {801, 4003, 65535, 65535}},      // the picture's every value kept
        {{10, 20, 30, 255}, {801, 4003, 65535, 65535}, {2570, 5140, 7710, 65535}},    // opaque fire, widened
        {{0, 0, 255, 128}, {65535, 0, 0, 65535}, {32639, 0, 32896, 65535}},           // half and half, rounded
        {{0, 0, 255, 128}, {65535, 0, 0, 0}, {0, 0, 65535, 32896}},                   // over nothing it keeps its own
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},                                   // nothing over nothing
        {{0, 0, 200, 100}, {25700, 25700, 25700, 25700}, {9716, 9716, 41684, 41322}}, // both translucent
    };
    for (const auto& c : cases) {
        Frame top = pixel(c.top);
        Frame below = pixel({0, 0, 0, 0});
        below.deep.assign(c.below.begin(), c.below.end());
        composite(top, below);
        ASSERT_EQ(top.deep.size(), 4u);
        EXPECT_TRUE(top.pixels.empty());
        EXPECT_EQ(Deep({top.deep[0], top.deep[1], top.deep[2], top.deep[3]}), c.expected);
    }
}

TEST(Compositing, Backdrops)
{
    EXPECT_EQ(parseBackdrop("source").kind, Backdrop::Kind::source);
    const Backdrop orange = parseBackdrop("#ff8000");
    EXPECT_EQ(orange.kind, Backdrop::Kind::colour);
    EXPECT_EQ(orange.colour, (std::array<std::uint8_t, 4>{0x00, 0x80, 0xFF, 255}));
    EXPECT_EQ(parseBackdrop("white").colour, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    const Backdrop clip = parseBackdrop("night.mov");
    EXPECT_EQ(clip.kind, Backdrop::Kind::clip);
    EXPECT_EQ(clip.clip, "night.mov");
    EXPECT_THROW(parseBackdrop("#ff80zz"), UsageError);
}

} // namespace
} // namespace torvik::cli
