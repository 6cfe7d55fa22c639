// The torvik program run as a user runs it, on clips the tests make with
// the FFmpeg libraries: every output format, parameter files, --over, the
// parameter-file commands, frame rates, progress for scripts, and bad input
// (mistyped options too), which must give its message and exit status and
// leave no file behind.

#include "DemoPicture.h"
#include "Errors.h"
#include "Interruption.h"
#include "MediaInput.h"
#include "MediaOutput.h"
#include "ProgramFolder.h"
#include "RenderCommand.h"

#include "effect/ParameterFile.h"
#include "effect/ParameterTable.h"
#include "support/TestPicture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace torvik::cli {
namespace {

namespace fs = std::filesystem;

constexpr int width = 160;
constexpr int height = 120;
constexpr int clipFrames = 6;

class CommandLine : public ProgramFolder {
  protected:
    // A clip of the night town with its transparent corner, lossless with
    // alpha, or one flat colour.
    void makeClip(const std::string& name, int frames, std::array<std::uint8_t, 4> flat = {}) const
    {
        Frame frame(width, height);
        if (flat[3] == 0)
            frame.pixels = testing::paintTestPicture(width, height);
        else
            for (std::size_t i = 0; i < frame.pixels.size(); i += 4)
                std::copy(flat.begin(), flat.end(), frame.pixels.begin() + std::ptrdiff_t(i));
        MediaOutput output(parseOutputTarget((folder / name).string()), width, height, {25, 1}, false);
        for (int i = 0; i < frames; ++i)
            output.write(frame);
        output.finish();
    }

    static std::vector<Frame> readAll(const fs::path& path)
    {
        MediaInput input(path);
        std::vector<Frame> frames;
        while (std::optional<Frame> frame = input.read())
            frames.push_back(std::move(*frame));
        return frames;
    }
};

bool anyAlphaBelow(const Frame& frame, int limit)
{
    for (std::size_t i = 3; i < frame.pixels.size(); i += 4)
        if (frame.pixels[i] < limit)
            return true;
    return false;
}

// Fire colours: red well above blue, and alpha where there is fire.
int firePixels(const Frame& frame)
{
    int count = 0;
    for (std::size_t i = 0; i < frame.pixels.size(); i += 4)
        count += frame.pixels[i + 2] > 150 && frame.pixels[i + 2] > frame.pixels[i] + 60 && frame.pixels[i + 3] > 0;
    return count;
}

TEST_F(CommandLine, EveryOutputFormat)
{
    makeClip("town.mkv", clipFrames);
    const struct {
        std::string output;
        std::string firstFile; // what to read back
        int frames;
        bool alpha;
    } cases[] = {
        {"out_%03d.png", "out_000.png", 1, true}, // each file holds one frame
        {"out.mov", "out.mov", clipFrames, true},   {"out.mkv", "out.mkv", clipFrames, true},
        {"out.webm", "out.webm", clipFrames, true}, {"out.mp4", "out.mp4", clipFrames, false},
        {"out.gif", "out.gif", clipFrames, false},  {"last.png", "last.png", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Outcome run = torvik({"render", "town.mkv", c.output, "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<Frame> frames = readAll(folder / c.firstFile);
        ASSERT_EQ(int(frames.size()), c.frames);
        EXPECT_EQ(frames.back().width, width);
        EXPECT_EQ(frames.back().height, height);
        // Fire on transparent black where the format keeps alpha; laid over
        // black (opaque) where it does not.
        EXPECT_EQ(anyAlphaBelow(frames.back(), 255), c.alpha);
        EXPECT_GT(firePixels(frames.back()), 20);
    }
    for (int i = 0; i < clipFrames; ++i)
        EXPECT_TRUE(fs::exists(folder / sequenceFileName("out_%03d.png", i))) << i;
    EXPECT_FALSE(fs::exists(folder / sequenceFileName("out_%03d.png", clipFrames)));
    // Nothing temporary is left.
    for (const std::string& name : filesBut({}))
        EXPECT_NE(name[0], '.') << name;
}

// The same command writes the same bytes, for every format and encoder,
// however the encoders' threads happen to run.
TEST_F(CommandLine, EveryFormatIsWrittenTheSameEachTime)
{
    makeClip("town.mkv", 12);
    const struct {
        std::string output;
        std::string codec;
    } cases[] = {
        {"out.mp4", "libx264"}, {"out.mp4", "libx265"},     {"out.mov", "prores_ks"},
        {"out.mov", "libx264"}, {"out.webm", "libvpx-vp9"}, {"out.webm", "libvpx"},
        {"out.mkv", "ffv1"},    {"out.mkv", "libvpx-vp9"},  {"out.gif", ""},
        {"out.png", ""},        {"out_%02d.png", ""},
    };
    // Every file the output is made of, with its bytes.
    auto written = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& name : filesBut({"town.mkv"}))
            files[name] = fileText(folder / name);
        return files;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output + " " + c.codec);
        std::vector<std::string> arguments = {"render", "town.mkv", c.output, "--quiet", "-y"};
        if (!c.codec.empty())
            arguments.insert(arguments.end(), {"--codec", c.codec});
        std::map<std::string, std::string> first;
        for (int run = 0; run < 3; ++run) {
            const Outcome rendered = torvik(arguments);
            ASSERT_EQ(rendered.status, 0) << rendered.err;
            if (run == 0)
                first = written();
            else
                EXPECT_TRUE(written() == first) << "run " << run << " wrote other bytes";
        }
        EXPECT_FALSE(first.empty());
        for (const auto& [name, bytes] : first)
            fs::remove(folder / name);
    }
}

TEST_F(CommandLine, FramesStartAndStills)
{
    makeClip("town.mkv", clipFrames);
    ASSERT_EQ(torvik({"render", "town.mkv", "a.mkv", "--start", "2", "--frames", "3", "--quiet"}).status, 0);
    EXPECT_EQ(readAll(folder / "a.mkv").size(), 3u);
    ASSERT_EQ(torvik({"render", "town.mkv", "b.mkv", "--start", "4", "--quiet"}).status, 0);
    EXPECT_EQ(readAll(folder / "b.mkv").size(), 2u);
    // A still image makes a clip of --frames frames; the source's alpha
    // survives into a picture output laid over the source.
    ASSERT_EQ(torvik({"render", "town.mkv", "still.png", "--frames", "1", "--quiet"}).status, 0);
    ASSERT_EQ(torvik({"render", "still.png", "c.mkv", "--frames", "4", "--quiet"}).status, 0);
    EXPECT_EQ(readAll(folder / "c.mkv").size(), 4u);
    ASSERT_EQ(torvik({"render", "town.mkv", "over.png", "--over", "source", "--quiet"}).status, 0);
    const Frame over = readAll(folder / "over.png").back();
    const std::vector<std::uint8_t> town = testing::paintTestPicture(width, height);
    // The top-left corner of the town is transparent and stays so.
    const std::size_t corner = std::size_t(4 * ((height - 1) * width));
    EXPECT_EQ(town[corner + 3], 0);
    EXPECT_EQ(over.pixels[corner + 3], 0);
}

// The NTSC rates are meant by their usual decimals, other decimals are
// exact.
TEST(FrameRate, NtscDecimalsAreTheNtscRates)
{
    const struct {
        const char* text;
        AVRational rate;
    } cases[] = {
        {"29.97", {30000, 1001}},
        {"23.976", {24000, 1001}},
        {"23.98", {24000, 1001}},
        {"59.94", {60000, 1001}},
        {"119.88", {120000, 1001}},
        {"29.970", {30000, 1001}},
        {"30000/1001", {30000, 1001}},
        {"ntsc", {30000, 1001}},
        {"29.98", {1499, 50}},
        {"29.9", {299, 10}},
        {"12.5", {25, 2}},
        {"24.00", {24, 1}},
        {"25", {25, 1}},
        {"60", {60, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const AVRational rate = parseFrameRate(c.text);
        EXPECT_EQ(av_cmp_q(rate, c.rate), 0) << rate.num << "/" << rate.den;
    }
    for (const char* refused : {"0", "-29.97", "fast", "29.97.1", "2000"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(parseFrameRate(refused), UsageError);
    }
}

// A still picture rendered at a decimal NTSC rate is written at that rate.
TEST_F(CommandLine, FpsOfAStillIsWrittenAsGiven)
{
    makeClip("town.mkv", 1);
    ASSERT_EQ(torvik({"render", "town.mkv", "still.png", "--quiet"}).status, 0);
    const struct {
        const char* fps;
        AVRational rate;
    } cases[] = {{"29.97", {30000, 1001}}, {"23.976", {24000, 1001}}, {"59.94", {60000, 1001}}, {"12.5", {25, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        const Outcome run =
            torvik({"render", "still.png", "out.mov", "--fps", c.fps, "--frames", "3", "-y", "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        const AVRational written = MediaInput(folder / "out.mov").frameRate();
        EXPECT_EQ(av_cmp_q(written, c.rate), 0) << written.num << "/" << written.den;
    }
}

// --progress json: nothing but JSON objects on standard error, one line
// each; frames that only grow; the last line once the output is complete,
// with every frame. Without it and off a terminal, no progress at all.
TEST_F(CommandLine, ProgressAsJsonForScripts)
{
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-frames:v", "1", "still.png"});
    constexpr int frames = 150;
    const auto started = std::chrono::steady_clock::now();
    const Outcome run =
        torvik({"render", "still.png", "out.mkv", "--frames", std::to_string(frames), "--progress", "json", "--quiet"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ""); // --quiet: no summary
    std::vector<nlohmann::json> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(nlohmann::json::accept(line));
        lines.push_back(nlohmann::json::parse(line));
    }
    ASSERT_FALSE(lines.empty());
    std::int64_t last = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const nlohmann::json& line = lines[i];
        EXPECT_FALSE(line.contains("done"));
        EXPECT_EQ(line.at("total"), frames);
        EXPECT_GT(line.at("frame").get<std::int64_t>(), last);
        EXPECT_LT(line.at("frame").get<std::int64_t>(), frames);
        EXPECT_GT(line.at("fps").get<double>(), 0);
        EXPECT_GE(line.at("secondsLeft").get<double>(), 0);
        last = line.at("frame");
    }
    // A line a second: a render of several seconds shows where it is.
    if (seconds > 2.5) {
        EXPECT_GE(lines.size(), 2u) << run.err;
    }
    const nlohmann::json& done = lines.back();
    EXPECT_EQ(done.at("done"), true);
    EXPECT_EQ(done.at("frame"), frames);
    EXPECT_EQ(done.at("total"), frames);
    EXPECT_EQ(done.at("secondsLeft"), 0);
    EXPECT_GT(done.at("seconds").get<double>(), 0);
    EXPECT_EQ(readAll(folder / "out.mkv").size(), std::size_t(frames));

    // A failed render ends with its message, never a line saying done.
    const Outcome failed = torvik({"render", "still.png", "out.mkv", "--frames", "3", "--progress", "json"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err.find("\"done\""), std::string::npos) << failed.err;
    // Standard error here is no terminal: the progress line is not drawn.
    const Outcome plain = torvik({"render", "still.png", "again.mkv", "--frames", "3"});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
    EXPECT_NE(plain.out.find("wrote "), std::string::npos);
}

TEST_F(CommandLine, KeysOfAParameterFileChangeTheirFrames)
{
    makeClip("town.mkv", clipFrames);
    // The file's last key is at its frame count, which lands on the clip's
    // last frame, 5: from key 3 on the flames turn down.
    ASSERT_EQ(torvik({"key", "turn.tvk", "--frame-count", "10"}).status, 0);
    ASSERT_EQ(torvik({"key", "turn.tvk", "--frame", "6", "flameDirection=down"}).status, 0);
    ASSERT_EQ(torvik({"key", "turn.tvk", "--frame", "10", "flameDirection=down"}).status, 0);
    ASSERT_EQ(torvik({"render", "town.mkv", "plain.mkv", "--quiet"}).status, 0);
    const Outcome keyed = torvik({"render", "town.mkv", "keyed.mkv", "--params", "turn.tvk", "--quiet"});
    ASSERT_EQ(keyed.status, 0) << keyed.err;
    const std::vector<Frame> plain = readAll(folder / "plain.mkv");
    const std::vector<Frame> turned = readAll(folder / "keyed.mkv");
    ASSERT_EQ(plain.size(), std::size_t(clipFrames));
    ASSERT_EQ(turned.size(), std::size_t(clipFrames));
    for (int i = 0; i < clipFrames; ++i)
        EXPECT_EQ(plain[std::size_t(i)].pixels == turned[std::size_t(i)].pixels, i < 3) << "frame " << i;

    // --set holds one value across the whole clip, over the file's keys
    // (and takes one value, so options may come before the input).
    ASSERT_EQ(torvik({"render", "--set", "flameDirection=up", "--params", "turn.tvk", "town.mkv", "set.mkv", "--quiet"})
                  .status,
              0);
    const std::vector<Frame> set = readAll(folder / "set.mkv");
    for (int i = 0; i < clipFrames; ++i)
        EXPECT_EQ(plain[std::size_t(i)].pixels, set[std::size_t(i)].pixels) << "frame " << i;
}

TEST_F(CommandLine, OverASecondClipShowsItWhereTheTransitionCleared)
{
    makeClip("town.mkv", clipFrames);
    makeClip("green.mkv", 2, {40, 200, 60, 255}); // shorter: its last frame holds
    const std::vector<std::string> gate = {"--set", "useTransition=1", "--set", "effectType=gate", "--quiet"};
    auto render = [&](const std::string& output, const std::string& phase) {
        std::vector<std::string> arguments = {"render",    "town.mkv", output,          "--over",
                                              "green.mkv", "--set",    "phase=" + phase};
        arguments.insert(arguments.end(), gate.begin(), gate.end());
        return torvik(arguments);
    };
    ASSERT_EQ(render("cleared.mkv", "255").status, 0);
    ASSERT_EQ(render("middle.mkv", "128").status, 0);
    const Frame cleared = readAll(folder / "cleared.mkv").back();
    for (std::size_t i = 0; i < cleared.pixels.size(); i += 4)
        ASSERT_EQ(cleared.pixels[i + 1], 200) << "pixel " << i / 4;
    const Frame middle = readAll(folder / "middle.mkv").back();
    const std::vector<std::uint8_t> town = testing::paintTestPicture(width, height);
    int green = 0, picture = 0;
    for (std::size_t i = 0; i < middle.pixels.size(); i += 4) {
        green +=
            std::equal(&middle.pixels[i], &middle.pixels[i] + 4, std::array<std::uint8_t, 4>{40, 200, 60, 255}.data());
        picture += town[i + 3] == 255 && std::equal(&middle.pixels[i], &middle.pixels[i] + 4, &town[i]);
    }
    EXPECT_GT(green, width * height / 50);
    EXPECT_GT(picture, width * height / 10);
}

TEST_F(CommandLine, InfoAndKeyRoundTrip)
{
    ASSERT_EQ(torvik({"key", "p.tvk", "--frame-count", "50", "velocity=80", "maskType=contour"}).status, 0);
    ASSERT_EQ(torvik({"key", "p.tvk", "--frame", "25", "glowColor=#ff8000", "useGlow=1"}).status, 0);
    const Outcome info = torvik({"info", "p.tvk"});
    ASSERT_EQ(info.status, 0) << info.err;
    for (const char* text : {"frame count     50", "keys            2", "maskType          3 (contour)",
                             "key 1 at frame 25:", "glowColor         #ff8000", "velocity          80"})
        EXPECT_NE(info.out.find(text), std::string::npos) << text << "\n" << info.out;

    const Outcome json = torvik({"info", "p.tvk", "--json"});
    ASSERT_EQ(json.status, 0);
    for (const char* text : {"\"frameCount\": 50", "\"frame\": 25", "\"glowColor\": \"#ff8000\"", "\"maskType\": 3"})
        EXPECT_NE(json.out.find(text), std::string::npos) << text << "\n" << json.out;

    // The file is what the dialog would have made: the same keys, the same
    // bytes.
    SavedParameters saved;
    ASSERT_TRUE(readParameterFile(folder / "p.tvk", saved));
    FilterParameters expected = defaultParameters();
    expected.velocity = 80;
    expected.maskType = 3;
    KeyTrack track = makeTrack(expected);
    expected.glowColor = 0x0080FF;
    expected.useGlow = 1;
    setKey(track, 25, expected);
    EXPECT_EQ(saved.frameCount, 50);
    EXPECT_TRUE(saved.track == track);

    ASSERT_EQ(torvik({"key", "p.tvk", "--remove", "25"}).status, 0);
    EXPECT_NE(torvik({"info", "p.tvk"}).out.find("keys            1"), std::string::npos);
    EXPECT_EQ(torvik({"key", "p.tvk", "--remove", "0"}).status, 2);
    EXPECT_EQ(torvik({"key", "p.tvk", "--remove", "7"}).status, 1);
    EXPECT_EQ(torvik({"key", "p.tvk", "--frame", "51", "velocity=1"}).status, 2);
}

TEST_F(CommandLine, BadInputGivesItsMessageAndLeavesNothing)
{
    makeClip("town.mkv", 2);
    std::ofstream("notes.txt") << "not a video\n";
    fs::copy_file("notes.txt", folder / "notes.txt");
    std::ofstream(folder / "foreign.tvk") << "GIF89a and then some";
    {
        std::ofstream truncated(folder / "truncated.tvk", std::ios::binary);
        truncated << "KOR Torvik Params" << std::string(100, '\0');
    }
    std::ofstream(folder / "taken.mkv") << "mine";
    ASSERT_EQ(::mkfifo((folder / "pipe.prm").c_str(), 0600), 0);
    fs::create_symlink("nowhere", folder / "dangling.mkv");
    fs::remove("notes.txt");

    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    } cases[] = {
        {{"render", "missing.mov", "out.mkv"}, 1, "missing.mov: no such file"},
        {{"render", "notes.txt", "out.mkv"}, 1, "notes.txt: cannot open it as video or image"},
        {{"render", "town.mkv", "out.mkv", "--set", "speed=3"}, 2, "unknown parameter \"speed\""},
        {{"render", "town.mkv", "out.mkv", "--set", "velocity=200"}, 2, "velocity=200: out of range 0..100"},
        {{"render", "town.mkv", "out.mkv", "--params", "truncated.tvk"}, 1, "truncated.tvk: it holds 117 of the 13097"},
        {{"render", "town.mkv", "out.mkv", "--params", "foreign.tvk"},
         1,
         "foreign.tvk: it does not start with \"KOR Torvik Params\""},
        {{"render", "town.mkv", "out.mkv", "--params", "absent.tvk"}, 1, "absent.tvk: cannot open the file"},
        {{"render", "town.mkv", "taken.mkv"}, 1, "taken.mkv exists; use -y to overwrite it"},
        {{"render", "town.mkv", "dangling.mkv"}, 1, "dangling.mkv exists; use -y to overwrite it"},
        {{"render", "town.mkv", "notes.txt/out.mkv"}, 1, "cannot write in notes.txt"},
        {{"render", "town.mkv", "nowhere/out_%02d.png"}, 1, "cannot write in nowhere"},
        {{"render", "town.mkv", "out.avi"}, 2, "cannot tell the format"},
        {{"render", "town.mkv", "out.mkv", "--over", "missing.mov"},
         2,
         "--over missing.mov: no such file, nor a colour"},
        {{"render", "town.mkv", "out.mkv", "--start", "2"}, 2, "--start 2: town.mkv has only 2 frames"},
        {{"render", "town.mkv", "out.mkv", "--frames", "0"}, 2, "--frames"},
        {{"render", "town.mkv"}, 2, "OUTPUT is required"},
        {{"render", "town.mkv", "out.mkv", "--module", "none.prm"}, 1, "none.prm: no such filter module"},
        {{"render", "town.mkv", "out.mkv", "--module", "notes.txt"}, 1, "notes.txt"},
        {{"render", "town.mkv", "out.mkv", "--module", "pipe.prm"}, 1, "pipe.prm: not a regular file"},
        {{"info", "foreign.tvk"}, 1, "does not start with"},
        {{"key", "truncated.tvk", "velocity=3"}, 1, "it holds 117 of the 13097"},
        {{"key", "new.tvk", "velocity=300"}, 2, "velocity=300: out of range 0..100"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\"; the commands are render, demo"},
        // Mistyped options and commands get the nearest one, whatever the
        // command; a negative value is no option, and keeps its own message.
        {{"rendr", "town.mkv", "out.mkv"}, 2, "torvik: unknown command \"rendr\"; did you mean render?"},
        {{"render", "town.mkv", "out.mkv", "--frmes", "3"},
         2,
         "torvik: unknown option --frmes; did you mean --frames?"},
        {{"render", "town.mkv", "out.mkv", "--frmaes=3"}, 2, "unknown option --frmaes; did you mean --frames?"},
        {{"render", "town.mkv", "out.mkv", "--ignore"}, 2, "unknown option --ignore; did you mean --ignore-errors?"},
        {{"render", "town.mkv", "out.mkv", "--sparkle"}, 2, "unknown option --sparkle for torvik render\n"},
        {{"render", "town.mkv", "out.mkv", "--start", "-1"}, 2, "--start: expected a whole number of at least 0"},
        {{"render", "town.mkv", "out.mkv", "--set", "velocty=3"},
         2,
         "unknown parameter \"velocty\"; did you mean velocity?"},
        {{"render", "town.mkv", "out.mkv", "--set", "glowColor=ornge"}, 2, "expected a colour as #rrggbb or a name"},
        {{"--verison"}, 2, "unknown option --verison; did you mean --version?"},
        {{"demo", "--overwirte"}, 2, "unknown option --overwirte; did you mean --overwrite?"},
        {{"info", "foreign.tvk", "--jsno"}, 2, "unknown option --jsno; did you mean --json?"},
        {{"key", "new.tvk", "--frmae", "3"}, 2, "unknown option --frmae; did you mean --frame?"},
        {{"edit", "town.mkv", "--parms", "look.tvk"}, 2, "unknown option --parms; did you mean --params?"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + " ";
        SCOPED_TRACE(line);
        const Outcome run = torvik(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(filesBut({"town.mkv", "notes.txt", "foreign.tvk", "truncated.tvk", "taken.mkv", "pipe.prm",
                            "dangling.mkv"}),
                  std::vector<std::string>{});
        EXPECT_EQ(fileText(folder / "taken.mkv"), "mine");
    }
}

// Short of memory, at whatever step it runs out (loading the module,
// starting the encoder, a stage's thread, a frame), a render fails with a
// message that says what it was doing, and leaves nothing: never an abort.
TEST_F(CommandLine, ShortOfMemoryARenderFailsWithItsMessage)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits this test sets";
#endif
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-frames:v", "3", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p", "hd.mp4"});
    int failed = 0;
    for (int megabytes = 300; megabytes <= 460; megabytes += 10) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const Outcome run = this->run({"prlimit", "--as=" + std::to_string(megabytes << 20), TORVIK_PROGRAM, "render",
                                       "hd.mp4", "out.mp4", "--quiet"});
        // 127: too little to load the program's libraries at all.
        if (run.status == 127)
            continue;
        ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << " " << run.err;
        fs::remove(folder / "out.mp4");
        EXPECT_EQ(filesBut({"hd.mp4"}), std::vector<std::string>{});
        if (run.status == 0)
            continue;
        ++failed;
        // Its last line is ours (a library may have said something first).
        const std::size_t lastLine = run.err.rfind('\n', run.err.size() >= 2 ? run.err.size() - 2 : 0);
        EXPECT_EQ(run.err.compare(lastLine == std::string::npos ? 0 : lastLine + 1, 8, "torvik: "), 0) << run.err;
        for (const char* bare : {"torvik: std::", "torvik: Resource temporarily unavailable", "terminate called"})
            EXPECT_EQ(run.err.find(bare), std::string::npos) << run.err;
    }
    EXPECT_GT(failed, 0) << "no limit was low enough to fail the render";
}

// torvik edit where no window can open: a message that names the way out,
// exit 1, no parameter file; never Qt's abort.
TEST_F(CommandLine, EditWithoutADisplayFailsWithItsMessage)
{
    makeClip("town.mkv", 2);
    const struct {
        std::vector<std::string> environment; // for env
        std::string message;
    } cases[] = {
        {{"-u", "QT_QPA_PLATFORM", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"}, "there is no display"},
        // A display no server answers, and X asked for without one.
        {{"-u", "QT_QPA_PLATFORM", "-u", "WAYLAND_DISPLAY", "DISPLAY=:7391"}, "could not open a window"},
        {{"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=xcb"}, "could not open a window"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"env"};
        arguments.insert(arguments.end(), c.environment.begin(), c.environment.end());
        arguments.insert(arguments.end(), {TORVIK_PROGRAM, "edit", "town.mkv", "--params", "look.tvk"});
        SCOPED_TRACE(c.environment.back());
        const Outcome run = this->run(arguments);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << run.err;
        EXPECT_EQ(filesBut({"town.mkv"}), std::vector<std::string>{});
    }
}

TEST_F(CommandLine, AnInterruptedRenderLeavesNothing)
{
    makeClip("town.mkv", 1);
    for (const char* output : {"long.mov", "long_%04d.png"}) {
        SCOPED_TRACE(output);
        std::vector<std::string> arguments = {TORVIK_PROGRAM, "render", "town.mkv", output, "--frames", "1000000"};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // Standard error on a terminal, where the render shows its progress
        // once frames are written: the sign to interrupt it.
        int terminal = -1, side = -1;
        ASSERT_EQ(::openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_adddup2(&actions, side, 2);
        posix_spawn_file_actions_addclose(&actions, terminal);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, TORVIK_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(side);
        std::string progress;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (progress.find("frame ") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{terminal, POLLIN, 0};
            char text[256];
            if (::poll(&ready, 1, 100) == 1) {
                const ssize_t got = ::read(terminal, text, sizeof text);
                if (got <= 0)
                    break;
                progress.append(text, std::size_t(got));
            }
        }
        const bool writing = progress.find("frame ") != std::string::npos;
        ::kill(child, writing ? SIGINT : SIGKILL);
        EXPECT_TRUE(writing) << "the render never showed its progress: " << progress;
        // An interrupt that is not heeded would render a million frames.
        int status = 0;
        const auto stopBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > stopBy) {
                ADD_FAILURE() << "the render went on after the interrupt";
                ::kill(child, SIGKILL);
                waitpid(child, &status, 0);
                break;
            }
            ::usleep(10000);
        }
        ::close(terminal);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130);
        EXPECT_EQ(filesBut({"town.mkv"}), std::vector<std::string>{});
    }
}

TEST_F(CommandLine, PresetsBesideTheModule)
{
    int presets = 0;
    for (const auto& entry : fs::directory_iterator(TORVIK_PRESET_DIR)) {
        SCOPED_TRACE(entry.path().string());
        SavedParameters saved;
        EXPECT_TRUE(readParameterFile(entry.path(), saved));
        EXPECT_EQ(entry.path().extension(), ".tvk");
        ++presets;
    }
    EXPECT_GE(presets, 4);
    // The demo burns with the same settings as the preset a user can load.
    SavedParameters title;
    ASSERT_TRUE(readParameterFile(fs::path(TORVIK_PRESET_DIR) / "Burning Title.tvk", title));
    EXPECT_TRUE(title.track == demoTrack());
}

// Names are files, whatever they hold: a colon picks no protocol, and an
// output named like a URL is a file of that name (or refused where its
// folder does not exist), never sent anywhere.
TEST_F(CommandLine, NamesAreFilesWhateverTheyHold)
{
    makeClip("in:put.mkv", 2);
    // A listener on the loopback that an output must never reach.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "tcp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x.mkv";

    const struct {
        std::string output;
        int status;
        std::string message;
    } cases[] = {
        {"take1:final.mp4", 0, ""},
        {"file:out.mkv", 0, ""},
        {url, 1, "is taken as a file name: outputs are always files"},
        {"http://localhost/x.mov", 1, "is taken as a file name: outputs are always files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Outcome run = torvik({"render", "in:put.mkv", c.output, "--quiet"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(readAll(folder / c.output).size(), 2u);
        }
    }
    // Where the "URL" names a folder that exists, the output is a file in it.
    fs::create_directories(folder / fs::path(url).parent_path());
    ASSERT_EQ(torvik({"render", "in:put.mkv", url, "--quiet"}).status, 0);
    EXPECT_EQ(fs::symlink_status(folder / url).type(), fs::file_type::regular);
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0);
    EXPECT_EQ(errno, EAGAIN);
    ::close(listener);
}

// What is printed must arrive: standard output on a full device fails the
// command.
TEST_F(CommandLine, OutputLostOnStandardOutputFailsTheCommand)
{
    ASSERT_EQ(torvik({"key", "fire.tvk", "velocity=50"}).status, 0);
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{TORVIK_PROGRAM, "info", "fire.tvk", "--json"},
                                               {TORVIK_PROGRAM, "info", "fire.tvk"},
                                               {TORVIK_PROGRAM, "render", "--help-parameters"}}) {
        SCOPED_TRACE(arguments[1]);
        const fs::path err = folder / "err.txt";
        EXPECT_EQ(finish(start(arguments, "/dev/full", err.string())), 1);
        EXPECT_NE(fileText(err).find("torvik: cannot write to standard output: No space left on device"),
                  std::string::npos)
            << fileText(err);
    }
}

// The first stop signal asks the work to stop and clean up; a second, for
// work stuck where it cannot look, ends the program at once.
TEST(Interruption, ASecondSignalEndsTheProgramAtOnce)
{
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGTERM, onStopSignal);
        std::raise(SIGTERM);
        if (!stopRequested())
            ::_exit(3);
        std::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// The one setting torvik reads from the environment takes its documented
// names only.
TEST_F(CommandLine, AnUnknownVectorLevelIsRefused)
{
    for (const char* level : {"avx-2", "SSE2", "none", "sse2", "avx512"}) {
        SCOPED_TRACE(level);
        ::setenv("TORVIK_VECTOR_LEVEL", level, 1);
        const Outcome run = torvik({"--version"});
        ::unsetenv("TORVIK_VECTOR_LEVEL");
        const bool known = std::string(level) == "sse2" || std::string(level) == "avx512";
        EXPECT_EQ(run.status, known ? 0 : 2);
        EXPECT_EQ(run.err.find("is not a vector level; use sse2, avx2 or avx512") != std::string::npos, !known)
            << run.err;
    }
}

TEST_F(CommandLine, HelpAndVersionAreTrue)
{
    const Outcome help = torvik({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"render", "demo", "info", "key"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    for (const char* command : {"render", "demo", "info", "key"}) {
        const Outcome run = torvik({command, "--help"});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << command;
    }
    const Outcome parameters = torvik({"render", "--help-parameters"});
    EXPECT_EQ(parameters.status, 0);
    for (const ParameterInfo& row : parameterTable())
        EXPECT_NE(parameters.out.find(std::string("  ") + std::string(row.name)), std::string::npos) << row.name;
    // Every way out is listed, and examples (which the man page shows as
    // its own section).
    for (const char* text : {"0 done, 1 failed, 2 bad usage, 128+N stopped by signal N", "Examples:\n  $ torvik "})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    const Outcome renderHelp = torvik({"render", "--help"});
    EXPECT_EQ(renderHelp.out.find("Examples:"), std::string::npos);
    // The options that no parameter file holds are listed too.
    EXPECT_NE(renderHelp.out.find("--follow-subject"), std::string::npos);
    const Outcome version = torvik({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("torvik "), std::string::npos);
}

TEST_F(CommandLine, DemoBurnsTheTitle)
{
    const Outcome run = torvik({"demo", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    MediaInput demo(folder / "torvik-demo.mp4");
    EXPECT_EQ(demo.width(), 1280);
    EXPECT_EQ(demo.height(), 720);
    EXPECT_EQ(MediaInput::countFrames(folder / "torvik-demo.mp4"), 100);
    // Late in the clip the fire stands above the letters, in fire colours.
    std::optional<Frame> frame;
    for (int i = 0; i < 60; ++i)
        frame = demo.read();
    ASSERT_TRUE(frame);
    EXPECT_GT(firePixels(*frame), 1280 * 720 / 100);
    EXPECT_EQ(torvik({"demo", "--quiet"}).status, 1); // it is there now
}

} // namespace
} // namespace torvik::cli
