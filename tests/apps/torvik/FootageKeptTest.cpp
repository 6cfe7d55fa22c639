// What a render keeps of its footage besides the picture: its bit depth
// where the output can hold it, with the fire laid over at that depth, and
// a word where it cannot. The media is made by the real ffmpeg and read
// back by it.

#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

} // namespace
} // namespace torvik::cli
