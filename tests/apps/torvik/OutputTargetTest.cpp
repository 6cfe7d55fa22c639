// Output names: the format each extension picks, frame patterns, and the
// names refused before any work starts.

#include "OutputTarget.h"
#include "Errors.h"

#include <gtest/gtest.h>

namespace torvik::cli {
namespace {

TEST(OutputTarget, ExtensionPicksTheFormat)
{
    const struct {
        const char* name;
        OutputKind kind;
        bool alpha;
    } cases[] = {
        {"clip.mov", OutputKind::mov, true},
        {"clip.webm", OutputKind::webm, true},
        {"clip.MKV", OutputKind::mkv, true},
        {"clip.mp4", OutputKind::mp4, false},
        {"clip.gif", OutputKind::gif, false},
        {"still.png", OutputKind::png, true},
        {"f_%04d.png", OutputKind::pngSequence, true},
        {"out/f%d.PNG", OutputKind::pngSequence, true},
        {"100%%_%d.png", OutputKind::pngSequence, true},
        {"100%%.png", OutputKind::png, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OutputTarget target = parseOutputTarget(c.name);
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(keepsAlpha(target), c.alpha);
    }
}

TEST(OutputTarget, DepthAndWhereMoreIsKept)
{
    // Only what keeps more than the chosen encoder is offered.
    const struct {
        const char* name;
        const char* codec;
        int bits;
        const char* deeper;
    } cases[] = {
        {"clip.mp4", "", 8, "--codec libx265 keeps up to 10 bits"},
        {"clip.mp4", "libx265", 10, ".mkv keeps 16 bits"},
        {"clip.mov", "", 10, ".mkv keeps 16 bits"},
        {"clip.mov", "libx264", 8, "--codec prores_ks keeps up to 10 bits"},
        {"clip.webm", "", 8, ".mov keeps up to 10 bits, .mkv 16"},
        {"clip.mkv", "", 16, ""},
        {"clip.mkv", "libx264", 8, "--codec ffv1 keeps up to 16 bits"},
        {"still.png", "", 16, ""},
        {"clip.gif", "", 8, ".mov keeps up to 10 bits, .mkv 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.codec);
        const OutputTarget target = parseOutputTarget(c.name, c.codec);
        EXPECT_EQ(codecOf(target).deepBits, c.bits);
        EXPECT_EQ(deeperChoices(target), c.deeper);
    }
}

TEST(OutputTarget, RefusesWhatItCannotWrite)
{
    for (const char* name :
         {"clip.avi", "clip", "f_%04d.mov", "f_%d_%d.png", "f_%s.png", "dir_%d/f.png", "f%123d.png", "%.png"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(parseOutputTarget(name), UsageError);
    }
}

TEST(OutputTarget, SequenceNames)
{
    EXPECT_EQ(sequenceFileName("f_%04d.png", 7), "f_0007.png");
    EXPECT_EQ(sequenceFileName("f_%04d.png", 123456), "f_123456.png");
    EXPECT_EQ(sequenceFileName("f%d.png", 0), "f0.png");
    EXPECT_EQ(sequenceFileName("100%%_%02d.png", 3), "100%_03.png");
}

} // namespace
} // namespace torvik::cli
