// Output names: the format each extension picks, frame patterns, and the
// names refused before any work starts.

#include "OutputTarget.h"
#include "Errors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

namespace torvik::cli {
namespace {

// Extensions match in any case; a png name with one %d conversion is a sequence, while %% alone is
// a literal percent, so 100%%.png is a single picture. Only mp4 and gif drop alpha.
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

// deepBits is the most the chosen encoder keeps; deeperChoices names only options that keep more,
// so it is empty where nothing deeper is offered, as for mkv and png at 16 bits.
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

// Refused: an unknown or missing extension, a pattern on a container, two conversions, a
// conversion other than d, one in a folder name, a width of 123, and a % with no conversion.
TEST(OutputTarget, RefusesWhatItCannotWrite)
{
    for (const char* name :
         {"clip.avi", "clip", "f_%04d.mov", "f_%d_%d.png", "f_%s.png", "dir_%d/f.png", "f%123d.png", "%.png"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(parseOutputTarget(name), UsageError);
    }
}

// The width pads but never cuts: 123456 under %04d is written whole, and %% becomes one %.
TEST(OutputTarget, SequenceNames)
{
    EXPECT_EQ(sequenceFileName("f_%04d.png", 7), "f_0007.png");
    EXPECT_EQ(sequenceFileName("f_%04d.png", 123456), "f_123456.png");
    EXPECT_EQ(sequenceFileName("f%d.png", 0), "f0.png");
    EXPECT_EQ(sequenceFileName("100%%_%02d.png", 3), "100%_03.png");
}

// Every encoder and stream a format lists is one its container takes: a
// wrong entry would fail only when a render reaches the muxer.
TEST(OutputTarget, EachFormatsStreamsFitItsContainer)
{
    const struct {
        OutputKind kind;
        bool sound;
        bool subtitles;
    } cases[] = {
        {OutputKind::mov, true, true},           {OutputKind::webm, true, true},  {OutputKind::mkv, true, true},
        {OutputKind::mp4, true, true},           {OutputKind::gif, false, false}, {OutputKind::png, false, false},
        {OutputKind::pngSequence, false, false},
    };
    for (const auto& c : cases) {
        const OutputFormat& format = outputFormat(c.kind);
        SCOPED_TRACE(std::string(format.extension));
        EXPECT_EQ(format.kind, c.kind);
        EXPECT_EQ(!format.audioEncoders.empty(), c.sound);
        EXPECT_EQ(format.textSubtitles != AV_CODEC_ID_NONE, c.subtitles);
        // The sequence asks for the image2 muxer by name; the other formats are guessed from a
        // file name with their extension.
        const AVOutputFormat* container = av_guess_format(c.kind == OutputKind::pngSequence ? "image2" : nullptr,
                                                          ("clip" + std::string(format.extension)).c_str(), nullptr);
        ASSERT_NE(container, nullptr);
        // avformat_query_codec returns 1 only when the container can hold the codec; 0 and the
        // negative unknown answer both count as no.
        const auto takes = [&](AVCodecID codec) {
            return avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL) == 1;
        };
        for (const CodecChoice& choice : format.codecs) {
            const AVCodec* encoder = avcodec_find_encoder_by_name(choice.codec);
            // Each listed video encoder must exist in the linked FFmpeg, not just fit the
            // container.
            ASSERT_NE(encoder, nullptr) << choice.codec;
            EXPECT_TRUE(takes(encoder->id)) << choice.codec;
        }
        const AVCodec* sound = nullptr;
        // Audio encoders are tried in order and the first one found is the one checked, as a
        // render would pick it.
        for (const char* name : format.audioEncoders)
            if ((sound = avcodec_find_encoder_by_name(name)) != nullptr)
                break;
        EXPECT_EQ(sound != nullptr, c.sound);
        if (sound != nullptr) {
            EXPECT_TRUE(takes(sound->id)) << sound->name;
        }
        if (c.subtitles) {
            EXPECT_TRUE(takes(AVCodecID(format.textSubtitles)));
        }
    }
}

} // namespace
} // namespace torvik::cli
