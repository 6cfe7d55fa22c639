// Time as the input has it: a clip whose frame rate changes keeps each
// frame's time and its length, with picture and sound together, from its
// first frame or from --start; --fps conforms it to a constant rate and says
// what that cost.

#include "MediaInput.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace torvik::cli {
namespace {

namespace fs = std::filesystem;

// When the clip flashes white and beeps.
constexpr double markSeconds = 5.0;

// What a file shows and plays, and when.
struct Marks {
    std::int64_t frames = 0;
    double first = 0;
    double end = 0; // of the last frame
    double flash = -1;
    double beep = -1;
};

class FrameTiming : public ProgramFolder {
  protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        // 6 s of black whose rate changes: 30 frames a second for 2 s, 10
        // for 2 s, then 30 with every sixth frame missing (130 frames);
        // white for the one frame at 5 s, and a beep from 5 s on.
        ffmpeg({"-f", "lavfi", "-i",
                "color=c=black:size=160x120:rate=30:duration=6,drawbox=c=white:t=fill:enable='between(t,5,5.02)',"
                "select='lt(t,2)+between(t,2,4)*not(mod(n,3))+gte(t,4)*not(eq(mod(n,6),5))'",
                "-f", "lavfi", "-i", "aevalsrc='if(between(t,5,5.05),0.8*sin(2*PI*1000*t),0)':s=48000:d=6", "-fps_mode",
                "vfr", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le",
                "vfr.mkv"});
    }

    Marks marksOf(const std::string& name) const
    {
        Marks marks;
        MediaInput input(folder / name);
        const double base = av_q2d(input.timeBase());
        double last = 0, step = 0;
        while (std::optional<Frame> frame = input.read()) {
            EXPECT_TRUE(frame->time.has_value());
            const double at = double(frame->time.value_or(0)) * base;
            if (marks.frames++ == 0)
                marks.first = at;
            else
                step = at - last;
            last = at;
            marks.end = at + (frame->duration > 0 ? double(frame->duration) * base : step);
            long green = 0;
            for (std::size_t i = 1; i < frame->pixels.size(); i += 4)
                green += frame->pixels[i];
            if (marks.flash < 0 && green > long(frame->pixels.size() / 4) * 128)
                marks.flash = at;
        }
        // The sound as ffmpeg plays it, from its stream's start.
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, (folder / name).c_str(), nullptr, nullptr) < 0)
            return marks;
        InputContext format(raw);
        avformat_find_stream_info(raw, nullptr);
        const int audio = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (audio < 0)
            return marks;
        const AVStream* stream = raw->streams[audio];
        const double start =
            stream->start_time != AV_NOPTS_VALUE ? double(stream->start_time) * av_q2d(stream->time_base) : 0;
        ffmpeg({"-i", name, "-vn", "-ac", "1", "-ar", "48000", "-f", "s16le", "sound.raw"});
        const std::string samples = fileText(folder / "sound.raw");
        fs::remove(folder / "sound.raw");
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            const auto sample = std::int16_t(std::uint16_t(std::uint8_t(samples[i])) |
                                             std::uint16_t(std::uint8_t(samples[i + 1])) << 8);
            if (std::abs(int(sample)) > 8000) {
                marks.beep = start + double(i / 2) / 48000;
                break;
            }
        }
        return marks;
    }
};

TEST_F(FrameTiming, AVariableRateKeepsItsTimesAndItsSound)
{
    const Marks input = marksOf("vfr.mkv");
    ASSERT_EQ(input.frames, 130);
    ASSERT_NEAR(input.flash, markSeconds, 1e-3);
    ASSERT_NEAR(input.beep, markSeconds, 1e-3);
    constexpr double frame = 1.0 / 30;
    const struct {
        std::string output;
        int start;
        std::int64_t frames;
    } cases[] = {
        {"out.mkv", 0, 130},
        {"out.mp4", 0, 130},
        // Frame 70 is shown at 3 s, not at 70/30 s.
        {"from70.mkv", 70, 60},
        {"from70.mp4", 70, 60},
        // To its hundredths of a second, without sound.
        {"out.gif", 0, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Outcome run = torvik({"render", "vfr.mkv", c.output, "--start", std::to_string(c.start), "--over",
                                    "source", "--set", "maskType=contour"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Marks out = marksOf(c.output);
        EXPECT_EQ(out.frames, c.frames);
        const double from = c.start == 0 ? 0 : 3.0;
        EXPECT_NEAR(out.first, 0, 1e-3);
        EXPECT_NEAR(out.end - out.first, input.end - from, frame);
        EXPECT_NEAR(out.flash, markSeconds - from, frame);
        if (!c.output.ends_with(".gif")) {
            EXPECT_NEAR(out.beep, out.flash, frame);
        }
        // The summary says how long it is, and that its rate varies.
        char length[32];
        std::snprintf(length, sizeof length, ", %.3f s, ", input.end - from);
        EXPECT_NE(run.out.find(std::to_string(c.frames) + " frames" + length), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("variable rate"), std::string::npos) << run.out;
    }
}

TEST_F(FrameTiming, FpsConformsToAConstantRateAndSaysWhatItCost)
{
    const Marks input = marksOf("vfr.mkv");
    const Outcome run = torvik({"render", "vfr.mkv", "cfr.mp4", "--fps", "25", "--over", "source"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Marks out = marksOf("cfr.mp4");
    constexpr double frame = 1.0 / 25;
    EXPECT_EQ(out.frames, std::llround((input.end - input.first) * 25));
    EXPECT_NEAR(out.end, input.end, frame);
    EXPECT_NEAR(out.flash, markSeconds, frame);
    EXPECT_NEAR(out.beep, out.flash, frame);
    EXPECT_NE(run.out.find(", 25 fps"), std::string::npos) << run.out;
    // Every frame of the input is written once, but those dropped, and
    // the repeated ones once more.
    std::smatch said;
    ASSERT_TRUE(std::regex_search(
        run.err, said,
        std::regex(
            "torvik: warning: vfr\\.mkv conformed to 25 fps: ([0-9]+) frames? dropped, ([0-9]+) frames? repeated")))
        << run.err;
    EXPECT_EQ(out.frames, input.frames - std::stoll(said[1]) + std::stoll(said[2]));
    EXPECT_GT(std::stoll(said[1]), 0); // the 30 frames a second
    EXPECT_GT(std::stoll(said[2]), 0); // the 10
}

} // namespace
} // namespace torvik::cli
