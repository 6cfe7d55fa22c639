// What a render keeps of its footage besides the picture: its bit depth
// where the output can hold it, with the fire laid over at that depth, its
// full range, HDR tags, its tags, timecode, turn, field order and
// subtitles, and a word where it cannot. The media is made by the real ffmpeg and read
// back by it.

#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace torvik::cli {
namespace {

// How torvik reads YUV into RGB, for ffmpeg to read the same way.
const std::string readFlags = "bicubic+accurate_rnd+full_chroma_int";

class FootageKept : public ProgramFolder {
  protected:
    // Frame `number` of a file as raw pixels of a format, converted where it
    // must be by ffmpeg itself.
    std::string rawFrame(const std::string& file, const std::string& format, int number = 0) const
    {
        ffmpeg({"-i", file, "-sws_flags", readFlags, "-vf", "select=eq(n\\," + std::to_string(number) + ")",
                "-frames:v", "1", "-pix_fmt", format, "-f", "rawvideo", "frame.raw"});
        return fileText(folder / "frame.raw");
    }

    // One property of a file's video stream, as ffprobe says it.
    std::string videoProperty(const std::string& file, const std::string& entry) const
    {
        const Outcome probed = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=" + entry, "-of", "default=noprint_wrappers=1:nokey=1", file});
        std::string value = probed.out;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.pop_back();
        return value;
    }
};

// The 16-bit values of a little-endian raw picture.
std::vector<std::uint16_t> values16(const std::string& raw)
{
    std::vector<std::uint16_t> values(raw.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::uint16_t(std::uint8_t(raw[2 * i]) | std::uint8_t(raw[2 * i + 1]) << 8);
    return values;
}

TEST_F(FootageKept, ATenBitPictureKeepsItsDepthWhereTheOutputCanHoldIt)
{
    // A 10-bit grey ramp of 320 levels, lossless in FFV1, and a black matte
    // under which nothing burns.
    constexpr int width = 320, height = 64;
    ffmpeg({"-f", "lavfi", "-i",
            "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
                ":d=0.6:r=25,format=yuv420p10le,geq=lum='64+X*2.5':cb=512:cr=512",
            "-c:v", "ffv1", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "ramp.mkv"});
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x64", "-frames:v", "1", "black.png"});
    // Row 10's luma, at 10 bits.
    auto lumaRow = [&](const std::string& file) {
        const std::vector<std::uint16_t> luma = values16(rawFrame(file, "yuv420p10le"));
        return std::vector<std::uint16_t>(luma.begin() + 10 * width, luma.begin() + 11 * width);
    };
    const std::vector<std::uint16_t> ramp = lumaRow("ramp.mkv");
    const std::size_t levels = std::set<std::uint16_t>(ramp.begin(), ramp.end()).size();
    ASSERT_EQ(levels, std::size_t(width));

    const struct {
        std::string output;
        std::vector<std::string> options;
        std::string pixelFormat; // as ffmpeg decodes it
        bool keeps;              // the ramp's levels, each within one code
        bool exact;              // lossless RGB, equal to ffmpeg's own reading
    } cases[] = {
        {"main10.mp4", {"--codec", "libx265"}, "yuv420p10le", true, false},
        // ffmpeg decodes ProRes 4444 as 12-bit.
        {"prores.mov", {"--over", "source"}, "yuva444p12le", true, false},
        {"ffv1.mkv", {"--over", "source"}, "gbrap16le", true, true},
        {"still.png", {"--over", "source"}, "rgba64be", true, true},
        {"h264.mp4", {}, "yuv420p", false, false},
        {"vp9.webm", {"--over", "source"}, "yuv420p", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> arguments = {"render", "ramp.mkv", c.output, "--matte", "black.png", "--quiet"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome rendered = torvik(arguments);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_EQ(videoProperty(c.output, "pix_fmt"), c.pixelFormat);
        // Said once when the depth is cut, never otherwise.
        const std::string cut = "10-bit input written as 8-bit";
        const auto said = rendered.err.find(cut);
        EXPECT_EQ(said != std::string::npos, !c.keeps) << rendered.err;
        if (said != std::string::npos) {
            EXPECT_EQ(rendered.err.find(cut, said + 1), std::string::npos) << rendered.err;
        }

        const std::vector<std::uint16_t> written = lumaRow(c.output);
        const std::size_t writtenLevels = std::set<std::uint16_t>(written.begin(), written.end()).size();
        int furthest = 0;
        for (int x = 0; x < width; ++x)
            furthest = std::max(furthest, std::abs(int(written[std::size_t(x)]) - int(ramp[std::size_t(x)])));
        if (c.keeps) {
            EXPECT_EQ(writtenLevels, levels);
            EXPECT_LE(furthest, 1);
        } else {
            // 8 bits hold a quarter of the levels, give or take a dither.
            EXPECT_LT(writtenLevels, levels * 2 / 3);
        }
        // Lossless: the very values ffmpeg reads from the input.
        if (c.exact) {
            EXPECT_TRUE(rawFrame(c.output, c.pixelFormat) == rawFrame("ramp.mkv", c.pixelFormat));
        }
    }

    // An 8-bit input stays 8-bit, without a word.
    ffmpeg({"-i", "ramp.mkv", "-pix_fmt", "yuv420p", "-c:v", "ffv1", "ramp8.mkv"});
    const Outcome eight = torvik({"render", "ramp8.mkv", "eight.mp4", "--codec", "libx265", "--quiet"});
    ASSERT_EQ(eight.status, 0) << eight.err;
    EXPECT_EQ(eight.err, "");
    EXPECT_EQ(videoProperty("eight.mp4", "pix_fmt"), "yuv420p");
}

TEST_F(FootageKept, TheFireIsLaidOverTheDeepPictureByTheRulesOfEightBits)
{
    // A bright 10-bit ramp sets the fire going; frame 12 has dense flames
    // (the layer's alpha stops at 250 by default), thin ones, and untouched
    // picture.
    ffmpeg({"-f", "lavfi", "-i",
            "nullsrc=s=160x120:d=0.6:r=25,format=yuv420p10le,geq=lum='200+X*4.5':cb='380+Y*2':cr=540", "-c:v", "ffv1",
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "ramp.mkv"});
    constexpr int frame = 12;
    ASSERT_EQ(torvik({"render", "ramp.mkv", "layer.mkv", "--quiet"}).status, 0);
    ASSERT_EQ(torvik({"render", "ramp.mkv", "deep.mkv", "--over", "source", "--quiet"}).status, 0);
    // Each in its own format, as stored: the layer's blue, green, red and
    // alpha bytes, the 16-bit green, blue, red and alpha planes.
    const std::string layer = rawFrame("layer.mkv", "bgra", frame);
    const std::vector<std::uint16_t> picture = values16(rawFrame("ramp.mkv", "gbrap16le", frame));
    const std::vector<std::uint16_t> deep = values16(rawFrame("deep.mkv", "gbrap16le", frame));
    ASSERT_EQ(deep.size(), layer.size());
    const std::size_t pixels = layer.size() / 4;
    constexpr std::size_t channelOfPlane[3] = {1, 0, 2};
    std::size_t untouched = 0, dense = 0, thin = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const auto alpha = std::uint8_t(layer[4 * i + 3]);
        ASSERT_EQ(deep[3 * pixels + i], 65535) << "pixel " << i;
        for (std::size_t plane = 0; plane < 3; ++plane) {
            const std::size_t at = plane * pixels + i;
            const std::uint64_t top = std::uint8_t(layer[4 * i + channelOfPlane[plane]]) * 257u, a = alpha * 257u;
            const std::uint64_t expected = (top * a + picture[at] * (65535 - a) + 32767) / 65535;
            ASSERT_EQ(deep[at], expected) << "pixel " << i << " plane " << plane << " alpha " << int(alpha);
        }
        untouched += alpha == 0;
        dense += alpha >= 200;
        thin += alpha != 0 && alpha < 200;
    }
    EXPECT_GT(untouched, pixels / 20);
    EXPECT_GT(dense, pixels / 20);
    EXPECT_GT(thin, pixels / 100);
}

TEST_F(FootageKept, ADeepBackdropShorterThanTheRenderHoldsItsLastFrameAtItsDepth)
{
    // Four frames of a 10-bit ramp behind a clip of sixteen, with a black
    // matte so that nothing burns: from frame 10 the output is the ramp's
    // last frame, as it is stored.
    ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=320x64:d=0.16:r=25,format=yuv420p10le,geq=lum='64+X*2.5':cb=512:cr=512",
            "-c:v", "ffv1", "ramp.mkv"});
    ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x64:d=0.64:r=25", "-pix_fmt", "yuv420p", "-c:v", "ffv1", "clip.mkv"});
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x64", "-frames:v", "1", "black.png"});
    const std::string last = rawFrame("ramp.mkv", "gbrap16le", 3);
    for (const bool runUp : {true, false}) {
        SCOPED_TRACE(runUp ? "with a run-up" : "without a run-up");
        std::vector<std::string> arguments = {"render",    "clip.mkv", "held.mkv", "--over",  "ramp.mkv", "--matte",
                                              "black.png", "--start",  "10",       "--quiet", "-y"};
        if (!runUp)
            arguments.push_back("--no-preroll");
        const Outcome rendered = torvik(arguments);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_EQ(videoProperty("held.mkv", "pix_fmt"), "gbrap16le");
        EXPECT_TRUE(rawFrame("held.mkv", "gbrap16le", 0) == last);
    }
}

// A phone's turn is in the track header's matrix, which this ffmpeg writes
// from no option: the first track's matrix is set to a turn of 90°
// clockwise, as a phone held upright records it.
void turnFirstTrack(const std::filesystem::path& path)
{
    std::string bytes = fileText(path);
    const std::size_t header = bytes.find("tkhd");
    ASSERT_NE(header, std::string::npos);
    ASSERT_EQ(bytes[header + 4], '\0'); // version 0: the matrix 40 bytes after the flags
    const std::int32_t matrix[9] = {0, 65536, 0, -65536, 0, 0, 0, 0, 1 << 30};
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[header + 44 + std::size_t(4 * i + b)] = char(std::uint32_t(matrix[i]) >> (24 - 8 * b));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(FootageKept, TagsTimecodeTurnAndFieldOrderSurvive)
{
    // Interlaced, top field first, with a title, languages and a timecode.
    ffmpeg({"-f",
            "lavfi",
            "-i",
            "testsrc2=s=320x240:d=1:r=25",
            "-f",
            "lavfi",
            "-i",
            "sine=d=1",
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-flags",
            "+ildct+ilme",
            "-x264-params",
            "tff=1",
            "-c:a",
            "aac",
            "-metadata",
            "title=Harbour at dusk",
            "-metadata:s:v:0",
            "language=eng",
            "-metadata:s:a:0",
            "language=fra",
            "-timecode",
            "01:02:03:04",
            "phone.mp4"});
    turnFirstTrack(folder / "phone.mp4");
    const struct {
        std::string output;
        bool turnKept;   // else said to be lost
        bool fieldsKept; // field order in the stream, else said to be lost
    } cases[] = {
        {"kept.mp4", true, true},
        {"kept.mov", true, true},
        {"kept.mkv", false, true},
        {"kept.webm", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        // From frame 5 on: the timecode moves with it.
        const Outcome rendered = torvik({"render", "phone.mp4", c.output, "--start", "5", "--frames", "10", "--quiet"});
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        std::string probed = run({"ffprobe", "-v", "error", "-show_entries",
                                  "format_tags:stream_tags:stream=codec_type,field_order:stream_side_data_list", "-of",
                                  "compact", c.output})
                                 .out;
        std::transform(probed.begin(), probed.end(), probed.begin(),
                       [](unsigned char ch) { return char(std::tolower(ch)); });
        EXPECT_NE(probed.find("title=harbour at dusk"), std::string::npos) << probed;
        EXPECT_NE(probed.find("codec_type=video|field_order=" + std::string(c.fieldsKept ? "tt" : "")),
                  std::string::npos)
            << probed;
        EXPECT_NE(probed.find("language=eng"), std::string::npos) << probed;
        EXPECT_NE(probed.find("codec_type=audio|tag:language=fra"), std::string::npos) << probed;
        EXPECT_NE(probed.find("timecode=01:02:03:09"), std::string::npos) << probed;
        EXPECT_EQ(probed.find("rotation=-90") != std::string::npos, c.turnKept) << probed;
        EXPECT_EQ(rendered.err.find("turned 90° clockwise") == std::string::npos, c.turnKept) << rendered.err;
        EXPECT_EQ(rendered.err.find("interlaced (top field first)") == std::string::npos, c.fieldsKept) << rendered.err;
    }
    // The encoder codes the fields: each frame says it is interlaced, top
    // field first.
    EXPECT_NE(run({"ffprobe", "-v", "error", "-select_streams", "v", "-read_intervals", "%+#2", "-show_entries",
                   "frame=interlaced_frame,top_field_first", "-of", "compact", "kept.mp4"})
                  .out.find("interlaced_frame=1|top_field_first=1"),
              std::string::npos);
}

TEST_F(FootageKept, FullRangeStaysFullAndHdrIsTaggedAndWarnedAbout)
{
    // White in full-range YUV (Y 255), and a 10-bit HLG clip in BT.2020.
    ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=320x240:d=0.4:r=25", "-vf", "format=yuvj420p", "-c:v", "libx264",
            "-preset", "ultrafast", "-color_range", "pc", "full.mp4"});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:d=0.4:r=25", "-pix_fmt", "yuv420p10le", "-c:v", "libx265",
            "-x265-params", "log-level=error", "-color_primaries", "bt2020", "-color_trc", "arib-std-b67",
            "-colorspace", "bt2020nc", "hlg.mp4"});
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x64", "-frames:v", "1", "black.png"});
    const struct {
        std::string input, output;
        std::vector<std::string> options;
        std::string range;  // color_range, then the first luma value as stored
        int white;          // 0: not looked at
        std::string colour; // space, transfer and primaries
        bool hdr;           // warned about once
    } cases[] = {
        {"full.mp4", "full.mp4.mp4", {}, "pc", 255, "", false},
        {"full.mp4", "full.webm", {"--over", "source"}, "pc", 255, "", false},
        {"full.mp4", "full.h265.mp4", {"--codec", "libx265"}, "pc", 255, "", false},
        // ProRes is video range by definition.
        {"full.mp4", "full.mov", {"--over", "source"}, "tv", 0, "", false},
        {"hlg.mp4", "hlg.h265.mp4", {"--codec", "libx265"}, "tv", 0, "bt2020nc|arib-std-b67|bt2020", true},
        {"hlg.mp4", "hlg.mov", {"--over", "source"}, "tv", 0, "bt2020nc|arib-std-b67|bt2020", true},
        {"hlg.mp4", "hlg.mkv", {"--over", "source"}, "pc", 0, "gbr|arib-std-b67|bt2020", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> arguments = {"render", c.input, c.output, "--matte", "black.png", "--quiet"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Outcome rendered = torvik(arguments);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_EQ(videoProperty(c.output, "color_range"), c.range);
        if (c.white != 0) {
            // The stored luma, without a conversion.
            ffmpeg({"-i", c.output, "-frames:v", "1", "-f", "rawvideo", "stored.raw"});
            EXPECT_EQ(std::uint8_t(fileText(folder / "stored.raw").at(0)), c.white);
        }
        if (!c.colour.empty()) {
            std::string colour = videoProperty(c.output, "color_space,color_transfer,color_primaries");
            std::replace(colour.begin(), colour.end(), '\n', '|');
            EXPECT_EQ(colour, c.colour);
        }
        const auto warned = rendered.err.find("is HDR (HLG)");
        EXPECT_EQ(warned != std::string::npos, c.hdr) << rendered.err;
        if (warned != std::string::npos) {
            EXPECT_NE(rendered.err.find("SDR"), std::string::npos) << rendered.err;
            EXPECT_EQ(rendered.err.find("is HDR", warned + 1), std::string::npos) << rendered.err;
        }
    }
}

TEST_F(FootageKept, SubtitlesAreCarriedOnThePicturesClock)
{
    // Three cues over 2 s; the render takes 0.4 s to 1.6 s.
    std::ofstream(folder / "cues.srt") << "1\n00:00:00,200 --> 00:00:00,900\nFirst line\n\n"
                                          "2\n00:00:01,000 --> 00:00:01,600\nSecond line\n\n"
                                          "3\n00:00:01,700 --> 00:00:01,950\nThird line\n";
    for (const auto& [name, codec] : {std::pair{"srt.mkv", "srt"}, std::pair{"text.mp4", "mov_text"}})
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:d=2:r=25", "-i", "cues.srt", "-c:v", "libx264", "-preset",
                "ultrafast", "-c:s", codec, "-metadata:s:s:0", "language=deu", name});
    // The first cue from the first frame on, the second as it was, the
    // third (after the end) not at all.
    const std::string expected = "1\n00:00:00,000 --> 00:00:00,500\nFirst line\n\n"
                                 "2\n00:00:00,600 --> 00:00:01,200\nSecond line\n\n";
    const struct {
        std::string input, output, codec;
    } cases[] = {
        {"srt.mkv", "out.mkv", "subrip"},  {"srt.mkv", "out.mp4", "mov_text"}, {"srt.mkv", "out.mov", "mov_text"},
        {"srt.mkv", "out.webm", "webvtt"}, {"text.mp4", "mp4.mkv", "subrip"},  {"text.mp4", "mp4.mp4", "mov_text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " to " + c.output);
        const Outcome rendered =
            torvik({"render", c.input, c.output, "--start", "10", "--frames", "30", "--no-audio", "--quiet"});
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        const std::string probed = run({"ffprobe", "-v", "error", "-select_streams", "s", "-show_entries",
                                        "stream=codec_name:stream_tags=language", "-of", "compact", c.output})
                                       .out;
        EXPECT_NE(probed.find("codec_name=" + c.codec), std::string::npos) << probed;
        // QuickTime's language codes are not read back as tags.
        if (!c.output.ends_with(".mov")) {
            EXPECT_NE(probed.find("language=deu"), std::string::npos) << probed;
        }
        ffmpeg({"-i", c.output, "-map", "0:s", "-f", "srt", "cues.out.srt"});
        EXPECT_EQ(fileText(folder / "cues.out.srt"), expected);
    }
}

} // namespace
} // namespace torvik::cli
