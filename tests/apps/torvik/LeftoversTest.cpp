// Temporary files of runs that were killed: the next run on the same output
// or parameter file removes those whose process is gone, and nothing else.
// Then torvik key and torvik render are killed at random moments, again and
// again: the previous file or output must survive whole each time, and the
// next run clears what the killed one left.

#include "Leftovers.h"
#include "MediaInput.h"
#include "MediaOutput.h"
#include "ProgramRun.h"

#include "effect/ParameterFile.h"
#include "support/TestPicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

namespace torvik::cli {
namespace {

namespace fs = std::filesystem;

using Leftovers = testing::ProgramFolder;

// Writes a few bytes so that a file exists at path, creating it or replacing what was there; what
// it holds is never read.
void makeFile(const fs::path& path) { std::ofstream(path) << "partial"; }

// The entries marked removed are four, two render leftovers and two parameter file temporaries;
// every other entry differs from a removable one in a single respect: another output name, a
// process id with a leading zero or none at all, a trailing suffix, the wrong kind of entry, no
// leading dot, a counter that is empty or has a leading zero, or a link in place of a file.
TEST_F(Leftovers, OnlyTheTemporariesOfGoneProcessesAreRemoved)
{
    // Names built with this id stand for a run whose process has ended, so only these may be
    // cleared.
    const std::string gone = std::to_string(testing::endedProcess());
    // Alive: this test's parent, which is neither gone nor this process.
    const std::string alive = std::to_string(::getppid());
    // name is relative to the test folder, kind says how to create it, and removed is what the
    // cleanup is expected to do with it.
    struct Entry {
        std::string name;
        enum { file, folder, link } kind;
        bool removed;
    };
    const std::vector<Entry> entries = {
        {".out.mkv.torvik-" + gone + ".part", Entry::file, true},
        {".out_0000.png.torvik-" + gone + ".frames", Entry::folder, true},
        {".out.mkv.torvik-" + alive + ".part", Entry::file, false},
        {".other.mkv.torvik-" + gone + ".part", Entry::file, false},
        {".out.mkv.torvik-0" + gone + ".part", Entry::file, false},
        {".out.mkv.torvik-" + gone + ".part.keep", Entry::file, false},
        {".out.mkv.torvik-" + gone + ".frames", Entry::file, false},
        {".out.mkv.torvik-.part", Entry::file, false},
        {"out.mkv.torvik-" + gone + ".part", Entry::file, false},
        {".out_0000.png.torvik-" + gone + ".part", Entry::link, false},
        {"fire.tvk.tmp-" + gone + "-0", Entry::file, true},
        {"fire.tvk.tmp-" + gone + "-17", Entry::file, true},
        {"fire.tvk.tmp-" + alive + "-0", Entry::file, false},
        {"fire.tvk.tmp-" + gone + "-", Entry::file, false},
        {"fire.tvk.tmp-" + gone + "-01", Entry::file, false},
        {"fire.tvk.tmp-" + gone, Entry::file, false},
        {"other.tvk.tmp-" + gone + "-0", Entry::file, false},
        {"fire.tvk.tmp-" + gone + "-1", Entry::link, false},
    };
    // Every link entry points at this file, and the test checks at the end that removing or
    // keeping a link never touches it.
    makeFile(folder / "kept");
    for (const Entry& entry : entries) {
        const fs::path path = folder / entry.name;
        switch (entry.kind) {
        case Entry::file:
            makeFile(path);
            break;
        case Entry::folder:
            fs::create_directory(path);
            makeFile(path / "out_0000.png");
            break;
        case Entry::link:
            // The target is relative, so it resolves to kept in the same folder.
            fs::create_symlink("kept", path);
            break;
        }
    }
    // A sequence's leftovers are looked up by its first frame's name, out_0000.png, not by its
    // pattern; the three calls together must report exactly the four entries marked removed.
    const std::vector<fs::path> renders = removeRenderLeftovers(folder / "out.mkv");
    const std::vector<fs::path> sequences = removeRenderLeftovers(folder / "out_0000.png");
    const std::vector<fs::path> keys = removeParameterFileLeftovers(folder / "fire.tvk");
    EXPECT_EQ(renders.size() + sequences.size() + keys.size(), 4u);
    for (const Entry& entry : entries)
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / entry.name)), !entry.removed) << entry.name;
    EXPECT_TRUE(fs::exists(folder / "kept"));
}

// What the program does with a leftover: render and key each clear their
// own before they write.
TEST_F(Leftovers, TheNextRunRemovesThem)
{
    const std::string gone = std::to_string(testing::endedProcess());
    {
        // The block ends the output's life, so the one-frame clip is finished before torvik reads
        // it.
        Frame frame(64, 48);
        frame.pixels = testing::paintTestPicture(64, 48);
        MediaOutput output(parseOutputTarget((folder / "town.mkv").string()), 64, 48, {25, 1}, false);
        output.write(frame);
        output.finish();
    }
    makeFile(folder / (".out.mkv.torvik-" + gone + ".part"));
    fs::create_directory(folder / (".out_0000.png.torvik-" + gone + ".frames"));
    makeFile(folder / ("fire.tvk.tmp-" + gone + "-0"));
    // One frame per run keeps it short; the sequence pattern writes out_0000.png, the name whose
    // leftover folder was planted above.
    ASSERT_EQ(torvik({"render", "town.mkv", "out.mkv", "--frames", "1", "--quiet"}).status, 0);
    ASSERT_EQ(torvik({"render", "town.mkv", "out_%04d.png", "--frames", "1", "--quiet"}).status, 0);
    ASSERT_EQ(torvik({"key", "fire.tvk", "velocity=70"}).status, 0);
    // The three planted leftovers are gone and nothing else was added.
    EXPECT_EQ(names(), (std::vector<std::string>{"fire.tvk", "out.mkv", "out_0000.png", "town.mkv"}));
}

// The hidden temporaries in the folder.
std::vector<std::string> temporaries(const std::vector<std::string>& names)
{
    // Render temporaries start with a dot and parameter file temporaries contain .tmp-, so either
    // mark counts a name.
    std::vector<std::string> found;
    for (const std::string& name : names)
        if (name[0] == '.' || name.find(".tmp-") != std::string::npos)
            found.push_back(name);
    return found;
}

TEST_F(Leftovers, KilledKeyCommandsNeverDamageTheFile)
{
    // The file is made whole first, and its 1000 frames take in frames 1 to 20 keyed below.
    ASSERT_EQ(torvik({"key", "fire.tvk", "--frame-count", "1000", "velocity=60"}).status, 0);
    // A fixed seed makes the kill moments the same on every test run.
    std::mt19937 random(20261216);
    // A run takes a few hundred milliseconds, most of it starting up.
    std::uniform_int_distribution<int> moment(0, 300000);
    // previous is the last file read back whole; each run is checked against it.
    SavedParameters previous;
    ASSERT_TRUE(readParameterFile(folder / "fire.tvk", previous));
    int killed = 0;
    int leaving = 0;
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Run n keys frame n with density n, so each finished run changes the file in a way that
        // can be predicted.
        const pid_t child = start(
            {TORVIK_PROGRAM, "key", "fire.tvk", "--frame", std::to_string(run), "density=" + std::to_string(run)});
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        // finish returns -1 when the kill ended the child before it finished on its own.
        killed += finish(child) == -1;
        // The file is the one before or the one after, whole.
        SavedParameters now;
        ASSERT_TRUE(readParameterFile(folder / "fire.tvk", now));
        // after is the track this run would have written: the previous values evaluated at its
        // frame, with density set, keyed there; for run 3, a key at frame 3 with density 3.
        const bool before = now.track == previous.track;
        KeyTrack after = previous.track;
        FilterParameters keyed;
        evaluateAt(run, previous.track, keyed);
        keyed.density = std::uint8_t(run);
        setKey(after, run, keyed);
        EXPECT_TRUE(before || now.track == after);
        // Comparing the next run with what is on disk covers both outcomes of this one.
        previous = now;
        // Whatever an earlier killed run left is gone by now.
        const std::size_t left = temporaries(names()).size();
        // Only the run just killed may have left a temporary, because each later run clears those
        // of ended processes before it writes.
        EXPECT_LE(left, 1u);
        leaving += left;
    }
    // One run left to finish must clear whatever the last killed run left.
    ASSERT_EQ(torvik({"key", "fire.tvk", "--frame", "999", "density=1"}).status, 0);
    EXPECT_EQ(temporaries(names()), std::vector<std::string>{});
    std::printf("%d of 20 key runs were killed before they ended, %d while writing\n", killed, leaving);
}

TEST_F(Leftovers, KilledRendersNeverDamageThePreviousOutput)
{
    {
        Frame frame(96, 64);
        frame.pixels = testing::paintTestPicture(96, 64);
        MediaOutput output(parseOutputTarget((folder / "town.mkv").string()), 96, 64, {25, 1}, false);
        output.write(frame);
        output.finish();
    }
    std::mt19937 random(20261217);
    // Up to 0.6 s, longer than the key runs, because a render has more to do before it ends.
    std::uniform_int_distribution<int> moment(0, 600000);
    int killed = 0;
    for (const char* output : {"out.mkv", "out.mov", "out_%02d.png"}) {
        // A sequence is read back from its first frame file, which holds one frame.
        const std::string first = std::string(output) == "out_%02d.png" ? "out_00.png" : output;
        // A complete twelve-frame output is what every killed run must leave intact.
        ASSERT_EQ(torvik({"render", "town.mkv", output, "--frames", "12", "--quiet"}).status, 0);
        for (int run = 1; run <= 6; ++run) {
            SCOPED_TRACE(std::string(output) + " run " + std::to_string(run));
            // -y lets it replace the output, and a different density each run makes every render
            // distinct.
            const pid_t child = start({TORVIK_PROGRAM, "render", "town.mkv", output, "-y", "--frames", "12", "--set",
                                       "density=" + std::to_string(run * 20), "--quiet"});
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            ::kill(child, SIGKILL);
            const bool wasKilled = finish(child) == -1;
            killed += wasKilled;
            // Killed or done, the output is a whole one: the previous, or
            // the new one once it was complete.
            MediaInput input(folder / first);
            int frames = 0;
            while (input.read())
                ++frames;
            EXPECT_EQ(frames, first == "out_00.png" ? 1 : 12);
            EXPECT_LE(temporaries(names()).size(), 1u);
        }
        ASSERT_EQ(torvik({"render", "town.mkv", output, "-y", "--frames", "2", "--quiet"}).status, 0);
        EXPECT_EQ(temporaries(names()), std::vector<std::string>{});
        // Clearing the folder keeps one output's files out of the next output's checks.
        for (const std::string& name : names())
            if (name != "town.mkv" && name != "fire.tvk")
                fs::remove(folder / name);
    }
    // 18 is three outputs times six runs.
    std::printf("%d of 18 renders were killed before they ended\n", killed);
}

} // namespace
} // namespace torvik::cli
