// Partial renders give the frames of the whole render: --start runs the fire
// up from the clip's first frame (its keys and its matte with it), and
// --no-preroll starts it afresh there, as a render of the clip cut at that
// frame does.

#include "MediaInput.h"
#include "OutputTarget.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace torvik::cli {
namespace {

namespace fs = std::filesystem;

constexpr int clipFrames = 50;
constexpr int startFrame = 40;

class RunUp : public ProgramFolder {
  protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        // A moving picture that burns unevenly, as a sequence numbered from
        // 0 and as H.264; a matte that is black for 1 s, then white in the
        // middle; a
        // parameter file whose keys change the fire between frame 0 and 45.
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-frames:v", std::to_string(clipFrames),
                "-start_number", "0", "src_%03d.png"});
        ffmpeg({"-start_number", "0", "-framerate", "25", "-i", "src_%03d.png", "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", "clip.mp4"});
        ffmpeg({"-f", "lavfi", "-i", "color=c=black:size=160x120:rate=25", "-vf",
                "drawbox=x=40:y=30:w=60:h=60:c=white:t=fill:enable='gte(t,1)'", "-frames:v", std::to_string(clipFrames),
                "-start_number", "0", "matte_%03d.png"});
        ASSERT_EQ(torvik({"key", "fire.tvk", "--frame-count", "49", "velocity=20", "density=30"}).status, 0);
        ASSERT_EQ(torvik({"key", "fire.tvk", "--frame", "45", "velocity=90", "density=90"}).status, 0);
    }

    Frame picture(const std::string& name) const
    {
        MediaInput input(folder / name);
        std::optional<Frame> frame = input.read();
        return frame ? std::move(*frame) : Frame();
    }

    // Frame n of a sequence of this folder.
    Frame numbered(const std::string& pattern, int n) const { return picture(sequenceFileName(pattern, n)); }
};

TEST_F(RunUp, AStartInsideTheClipGivesTheFramesOfTheWholeRender)
{
    const struct {
        std::string input;
        std::vector<std::string> options;
    } cases[] = {
        {"src_%03d.png", {}},
        {"clip.mp4", {}},
        {"clip.mp4", {"--params", "fire.tvk"}},
        {"src_%03d.png", {"--matte", "matte_%03d.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + (c.options.empty() ? "" : " " + c.options.front()));
        auto render = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), {"render", c.input});
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            arguments.insert(arguments.end(), {"--quiet", "-y"});
            const Outcome run = torvik(arguments);
            EXPECT_EQ(run.status, 0) << run.err;
        };
        render({"full_%03d.png"});
        render({"one.png", "--start", std::to_string(startFrame), "--frames", "1"});
        render({"part_%03d.png", "--start", std::to_string(startFrame), "--frames", "3"});
        const Frame one = picture("one.png");
        EXPECT_EQ(one.pixels, numbered("full_%03d.png", startFrame).pixels);
        EXPECT_TRUE(std::any_of(one.pixels.begin(), one.pixels.end(), [](std::uint8_t b) { return b != 0; }))
            << "no fire at frame " << startFrame;
        EXPECT_EQ(existingSequenceNumbers(folder / "part_%03d.png"), (std::vector<long long>{40, 41, 42}));
        for (int n = startFrame; n < startFrame + 3; ++n)
            EXPECT_EQ(numbered("part_%03d.png", n).pixels, numbered("full_%03d.png", n).pixels) << "frame " << n;
        // Without the run-up the fire is another one.
        render({"fresh.png", "--start", std::to_string(startFrame), "--frames", "1", "--no-preroll"});
        EXPECT_NE(picture("fresh.png").pixels, picture("one.png").pixels);
    }
}

TEST_F(RunUp, WithoutItTheFireStartsAfreshAsOnTheClipCutThere)
{
    // The clip and its matte cut at frame 40, by copying their files.
    for (int n = startFrame; n < clipFrames; ++n) {
        fs::copy_file(folder / sequenceFileName("src_%03d.png", n),
                      folder / sequenceFileName("cut_%03d.png", n - startFrame));
        fs::copy_file(folder / sequenceFileName("matte_%03d.png", n),
                      folder / sequenceFileName("mcut_%03d.png", n - startFrame));
    }
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> onTheCut;
    } cases[] = {
        {{}, {}},
        {{"--matte", "matte_%03d.png"}, {"--matte", "mcut_%03d.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "plain" : c.options.back());
        std::vector<std::string> fresh = {"render",
                                          "src_%03d.png",
                                          "fresh_%03d.png",
                                          "--start",
                                          std::to_string(startFrame),
                                          "--no-preroll",
                                          "--quiet",
                                          "-y"};
        fresh.insert(fresh.end(), c.options.begin(), c.options.end());
        std::vector<std::string> cut = {"render", "cut_%03d.png", "cutout_%03d.png", "--quiet", "-y"};
        cut.insert(cut.end(), c.onTheCut.begin(), c.onTheCut.end());
        ASSERT_EQ(torvik(fresh).status, 0);
        ASSERT_EQ(torvik(cut).status, 0);
        for (int n = startFrame; n < clipFrames; ++n)
            EXPECT_EQ(numbered("fresh_%03d.png", n).pixels, numbered("cutout_%03d.png", n - startFrame).pixels)
                << "frame " << n;
    }
}

TEST_F(RunUp, ItsTimeIsSaid)
{
    const Outcome said = torvik({"render", "clip.mp4", "one.png", "--start", "30", "--frames", "1"});
    ASSERT_EQ(said.status, 0) << said.err;
    EXPECT_NE(said.err.find("torvik: ran the fire up through frames 0 to 29, rendered but not written, in "),
              std::string::npos)
        << said.err;
    // For scripts, in the last line of the progress.
    const Outcome json =
        torvik({"render", "clip.mp4", "one.png", "--start", "30", "--frames", "1", "--progress", "json", "-y"});
    ASSERT_EQ(json.status, 0) << json.err;
    std::istringstream lines(json.err);
    std::string line, last;
    while (std::getline(lines, line))
        if (line.starts_with("{"))
            last = line;
    ASSERT_TRUE(nlohmann::json::accept(last)) << json.err;
    const nlohmann::json done = nlohmann::json::parse(last);
    EXPECT_EQ(done.at("done"), true);
    EXPECT_GE(done.at("runUpSeconds").get<double>(), 0);
    // The run-up's frames are counted as done: they take their time.
    EXPECT_EQ(done.at("frame"), 31);
    EXPECT_EQ(done.at("total"), 31);
    // Nothing to say without a run-up.
    for (const char* extra : {"--no-preroll", "--quiet"}) {
        const Outcome quiet = torvik({"render", "clip.mp4", "one.png", "--start", "30", "--frames", "1", extra, "-y"});
        EXPECT_EQ(quiet.err.find("ran the fire up"), std::string::npos) << extra;
    }
}

} // namespace
} // namespace torvik::cli
