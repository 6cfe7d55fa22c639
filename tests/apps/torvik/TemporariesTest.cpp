// The temporaries outputs are written through: never through a link
// planted at their names, never put in place over a file that appeared
// meanwhile, a sequence put in place whole. Temporary files of runs that
// were killed: the next run on the same output or parameter file removes
// those whose process is gone, and nothing else, and finishes a sequence
// that was being put in place. Then torvik key and torvik render are killed
// at random moments, again and again: the previous file or output must
// survive whole each time, and the next run clears what the killed one left.

#include "Temporaries.h"

#include "Errors.h"
#include "MediaInput.h"
#include "MediaOutput.h"
#include "ProgramFolder.h"

#include "effect/ParameterFile.h"
#include "support/TestPicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <set>

#include <sys/stat.h>
#include <thread>

namespace torvik::cli {
namespace {

namespace fs = std::filesystem;

class Leftovers : public ProgramFolder {
  protected:
    // town.mkv: frames of the night town, lossless.
    void makeTown(int width, int height, int frames) const
    {
        Frame frame(width, height);
        frame.pixels = testing::paintTestPicture(width, height);
        MediaOutput output(parseOutputTarget((folder / "town.mkv").string()), width, height, {25, 1}, false);
        for (int i = 0; i < frames; ++i)
            output.write(frame);
        output.finish();
    }
};

void makeFile(const fs::path& path) { std::ofstream(path) << "partial"; }

TEST_F(Leftovers, OnlyTheTemporariesOfGoneProcessesAreRemoved)
{
    const std::string gone = std::to_string(testing::endedProcess());
    // Alive: this test's parent, which is neither gone nor this process.
    const std::string alive = std::to_string(::getppid());
    struct Entry {
        std::string name;
        enum { file, folder, link } kind;
        bool removed;
    };
    const std::vector<Entry> entries = {
        {".out.mkv.torvik-" + gone + ".part", Entry::file, true},
        {".out_0000.png.torvik-" + gone + ".frames", Entry::folder, true},
        {".out.gif.torvik-" + gone + ".spool", Entry::file, true},
        {".out.mkv.torvik-" + gone + "-3.part", Entry::file, true},
        {".out.mkv.torvik-" + gone + "-03.part", Entry::file, false},
        {".out.mkv.torvik-" + gone + "-.part", Entry::file, false},
        {".out.gif.torvik-" + gone + "-2.spool", Entry::folder, false},
        {".out_0000.png.torvik-" + gone + "-1.frames", Entry::link, true},
        {".out.mkv.torvik-" + alive + ".part", Entry::file, false},
        {".other.mkv.torvik-" + gone + ".part", Entry::file, false},
        {".out.mkv.torvik-0" + gone + ".part", Entry::file, false},
        {".out.mkv.torvik-" + gone + ".part.keep", Entry::file, false},
        {".out.mkv.torvik-" + gone + ".frames", Entry::file, false},
        {".out.mkv.torvik-.part", Entry::file, false},
        {"out.mkv.torvik-" + gone + ".part", Entry::file, false},
        // Links are removed, never followed.
        {".out_0000.png.torvik-" + gone + ".part", Entry::link, true},
        {"fire.tvk.tmp-" + gone + "-0", Entry::file, true},
        {"fire.tvk.tmp-" + gone + "-17", Entry::file, true},
        {"fire.tvk.tmp-" + alive + "-0", Entry::file, false},
        {"fire.tvk.tmp-" + gone + "-", Entry::file, false},
        {"fire.tvk.tmp-" + gone + "-01", Entry::file, false},
        {"fire.tvk.tmp-" + gone, Entry::file, false},
        {"other.tvk.tmp-" + gone + "-0", Entry::file, false},
        {"fire.tvk.tmp-" + gone + "-1", Entry::link, true},
    };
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
            fs::create_symlink("kept", path);
            break;
        }
    }
    std::vector<fs::path> renders = removeRenderLeftovers(folder / "out.mkv");
    for (const fs::path& spool : removeRenderLeftovers(folder / "out.gif"))
        renders.push_back(spool);
    const std::vector<fs::path> sequences = removeRenderLeftovers(folder / "out_0000.png");
    const std::vector<fs::path> keys = removeParameterFileLeftovers(folder / "fire.tvk");
    EXPECT_EQ(renders.size() + sequences.size() + keys.size(),
              std::size_t(std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.removed; })));
    for (const Entry& entry : entries)
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / entry.name)), !entry.removed) << entry.name;
    EXPECT_TRUE(fs::exists(folder / "kept"));
}

// A link planted at the name a temporary would take, pointing at a
// victim: the temporary takes another name and the victim stays as it was.
TEST_F(Leftovers, TemporariesNeverFollowAPlantedLink)
{
    const std::string self = std::to_string(::getpid());
    makeFile(folder / "victim.txt");
    fs::create_directory(folder / "victims");
    for (const char* name : {".out.png.torvik-", ".out.gif.torvik-", ".out_00.png.torvik-"})
        for (const char* suffix : {".part", ".spool", ".frames", "-1.part", "-1.frames"})
            fs::create_symlink(std::string(suffix).ends_with(".frames") ? "victims" : "victim.txt",
                               folder / (name + self + suffix));
    const std::vector<std::uint8_t> bytes = {'n', 'e', 'w'};
    {
        TemporaryFile file(folder / "out.png", partSuffix);
        file.write(bytes);
        file.place(folder / "out.png", false);
        TemporaryFile spool(folder / "out.gif", spoolSuffix);
        spool.write(bytes);
        std::vector<std::uint8_t> back(3);
        spool.read(0, back);
        EXPECT_EQ(back, bytes);
        SequenceFolder frames(folder / "out_%02d.png", 0);
        frames.writeFrame(0, bytes);
        frames.writeFrame(1, bytes);
        frames.commit(false);
    }
    EXPECT_EQ(testing::fileText(folder / "victim.txt"), "partial");
    EXPECT_TRUE(fs::is_empty(folder / "victims"));
    for (const char* name : {"out.png", "out_00.png", "out_01.png"}) {
        EXPECT_EQ(fs::symlink_status(folder / name).type(), fs::file_type::regular) << name;
        EXPECT_EQ(testing::fileText(folder / name), "new") << name;
    }
    // The spool went with its object; the planted links are all that is left.
    for (const std::string& name : names()) {
        if (name.starts_with(".")) {
            EXPECT_EQ(fs::symlink_status(folder / name).type(), fs::file_type::symlink) << name;
        }
    }
}

// A file made at the output's name while the render ran is kept, and the
// render fails, unless overwriting was asked for.
TEST_F(Leftovers, AnOutputThatAppearsMeanwhileIsNeverReplacedWithoutAsking)
{
    Frame frame(32, 24);
    frame.pixels = testing::paintTestPicture(32, 24);
    for (const char* name : {"out.mkv", "out.gif", "out.png", "out_%02d.png"}) {
        for (const bool overwrite : {false, true}) {
            SCOPED_TRACE(std::string(name) + (overwrite ? " with -y" : ""));
            const fs::path taken = folder / (std::string(name) == "out_%02d.png" ? "out_01.png" : name);
            {
                MediaOutput output(parseOutputTarget((folder / name).string()), 32, 24, {25, 1}, overwrite);
                output.write(frame);
                output.write(frame);
                std::ofstream(taken) << "mine";
                if (overwrite) {
                    output.finish();
                } else {
                    try {
                        output.finish();
                        ADD_FAILURE() << "finished over a file that appeared";
                    } catch (const Failure& failure) {
                        EXPECT_NE(std::string(failure.what()).find("; use -y to overwrite it"), std::string::npos)
                            << failure.what();
                    }
                }
            }
            EXPECT_EQ(testing::fileText(taken) == "mine", !overwrite);
            // Nothing else of a failed render is left, not even its first
            // frame.
            std::vector<std::string> left = {taken.filename().string()};
            if (overwrite && taken.filename() == "out_01.png")
                left.insert(left.begin(), "out_00.png");
            EXPECT_EQ(names(), left);
            fs::remove(taken);
            fs::remove(folder / "out_00.png");
        }
    }
}

// Renders racing to one output without -y: one wins, the others fail and
// say so.
TEST_F(Leftovers, RacingRendersWithoutOverwritingLeaveOneWinner)
{
    makeTown(64, 48, 6);
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i)
        children.push_back(start({TORVIK_PROGRAM, "render", "town.mkv", "out.mkv", "--quiet"}));
    int won = 0;
    for (const pid_t child : children) {
        const int status = finish(child);
        EXPECT_TRUE(status == 0 || status == 1) << status;
        won += status == 0;
    }
    EXPECT_EQ(won, 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"out.mkv", "town.mkv"}));
}

// A folder where a frame of the new sequence goes: the render fails before
// it touches the old sequence.
TEST_F(Leftovers, ASequenceThatCannotBePutInPlaceLeavesTheOldOne)
{
    makeTown(64, 48, 8);
    ASSERT_EQ(torvik({"render", "town.mkv", "out_%02d.png", "--frames", "4", "--quiet"}).status, 0);
    std::vector<std::string> old;
    for (int i = 0; i < 4; ++i)
        old.push_back(testing::fileText(folder / ("out_0" + std::to_string(i) + ".png")));
    fs::create_directory(folder / "out_06.png");
    const testing::ProgramOutcome run =
        torvik({"render", "town.mkv", "out_%02d.png", "-y", "--set", "density=90", "--quiet"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("out_06.png is a folder"), std::string::npos) << run.err;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(testing::fileText(folder / ("out_0" + std::to_string(i) + ".png")), old[std::size_t(i)]) << i;
    EXPECT_EQ(names(), (std::vector<std::string>{"out_00.png", "out_01.png", "out_02.png", "out_03.png", "out_06.png",
                                                 "town.mkv"}));
}

// A sequence's folder left by a run killed while it put its frames in
// place, with the journal it wrote first: the next run finishes the move,
// or undoes it where a file it would take appeared without -y. The journal
// names each frame with its length and the inode it has, by which a frame
// already moved is known as the render's own.
TEST_F(Leftovers, AKilledMoveIntoPlaceIsFinishedOrUndone)
{
    const std::string gone = std::to_string(testing::endedProcess());
    const fs::path sequence = folder / (".out_00.png.torvik-" + gone + ".frames");
    auto entry = [](const std::string& name) { return std::to_string(name.size()) + " " + name + "\n"; };
    auto inode = [](const fs::path& path) {
        struct stat file {};
        ::stat(path.c_str(), &file);
        return std::to_string(file.st_ino);
    };
    struct Case {
        const char* what;
        bool overwrite;
        std::vector<std::string> moved;   // already in the output's folder
        std::vector<std::string> waiting; // still in the sequence's folder
        std::vector<std::string> foreign; // other files in the output's folder
        std::vector<std::string> stale;
        std::vector<std::string> expectedNew;     // the render's frames in the end
        std::vector<std::string> expectedForeign; // the others left
    };
    const Case cases[] = {
        {"-y, half moved",
         true,
         {"out_00.png", "out_01.png"},
         {"out_02.png", "out_03.png"},
         {"out_02.png", "out_03.png", "out_04.png"},
         {"out_04.png"},
         {"out_00.png", "out_01.png", "out_02.png", "out_03.png"},
         {}},
        {"none moved", false, {}, {"out_00.png", "out_01.png"}, {}, {}, {"out_00.png", "out_01.png"}, {}},
        {"a file appeared",
         false,
         {"out_00.png"},
         {"out_01.png", "out_02.png"},
         {"out_02.png"},
         {},
         {},
         {"out_02.png"}},
        {"all moved", true, {"out_00.png", "out_01.png"}, {}, {}, {}, {"out_00.png", "out_01.png"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directory(sequence);
        std::string journal = std::string("torvik frames 1\noverwrite ") + (c.overwrite ? "1" : "0") + "\npattern " +
                              entry("out_%02d.png");
        for (const std::string& name : c.foreign)
            std::ofstream(folder / name) << "old";
        for (const std::string& name : c.moved) {
            std::ofstream(folder / name) << "new";
            journal += "frame " + inode(folder / name) + " " + entry(name);
        }
        for (const std::string& name : c.waiting) {
            std::ofstream(sequence / name) << "new";
            journal += "frame " + inode(sequence / name) + " " + entry(name);
        }
        for (const std::string& name : c.stale)
            journal += "stale " + entry(name);
        std::ofstream(sequence / ".journal") << journal;

        removeRenderLeftovers(folder / "out_00.png");
        std::vector<std::string> fresh, others;
        for (const std::string& name : names())
            (testing::fileText(folder / name) == "new" ? fresh : others).push_back(name);
        EXPECT_EQ(fresh, c.expectedNew);
        EXPECT_EQ(others, c.expectedForeign);
        for (const std::string& name : names())
            fs::remove_all(folder / name);
    }
    // A journal that names files outside its pattern is no journal: the
    // folder goes, and nothing else is touched.
    fs::create_directory(sequence);
    std::ofstream(folder / "notes.txt") << "old";
    std::ofstream(sequence / "notes.txt") << "new";
    std::ofstream(sequence / ".journal") << "torvik frames 1\noverwrite 1\npattern " + entry("out_%02d.png") +
                                                "frame " + inode(sequence / "notes.txt") + " " + entry("notes.txt") +
                                                "stale " + entry("notes.txt");
    removeRenderLeftovers(folder / "out_00.png");
    EXPECT_EQ(names(), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(testing::fileText(folder / "notes.txt"), "old");
}

// What the program does with a leftover: render and key each clear their
// own before they write.
TEST_F(Leftovers, TheNextRunRemovesThem)
{
    const std::string gone = std::to_string(testing::endedProcess());
    makeTown(64, 48, 1);
    makeFile(folder / (".out.mkv.torvik-" + gone + ".part"));
    fs::create_directory(folder / (".out_0000.png.torvik-" + gone + ".frames"));
    makeFile(folder / ("fire.tvk.tmp-" + gone + "-0"));
    ASSERT_EQ(torvik({"render", "town.mkv", "out.mkv", "--frames", "1", "--quiet"}).status, 0);
    ASSERT_EQ(torvik({"render", "town.mkv", "out_%04d.png", "--frames", "1", "--quiet"}).status, 0);
    ASSERT_EQ(torvik({"key", "fire.tvk", "velocity=70"}).status, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"fire.tvk", "out.mkv", "out_0000.png", "town.mkv"}));
}

// The hidden temporaries in the folder.
std::vector<std::string> temporaries(const std::vector<std::string>& names)
{
    std::vector<std::string> found;
    for (const std::string& name : names)
        if (name[0] == '.' || name.find(".tmp-") != std::string::npos)
            found.push_back(name);
    return found;
}

// The processes whose render temporaries these are.
std::set<std::string> processesOf(const std::vector<std::string>& temporaries)
{
    std::set<std::string> processes;
    for (const std::string& name : temporaries) {
        const std::size_t at = name.find(".torvik-");
        if (at != std::string::npos)
            processes.insert(name.substr(at + 8, name.find_first_not_of("0123456789", at + 8) - (at + 8)));
    }
    return processes;
}

TEST_F(Leftovers, KilledKeyCommandsNeverDamageTheFile)
{
    ASSERT_EQ(torvik({"key", "fire.tvk", "--frame-count", "1000", "velocity=60"}).status, 0);
    std::mt19937 random(20261216);
    // A run takes a few hundred milliseconds, most of it starting up.
    std::uniform_int_distribution<int> moment(0, 300000);
    SavedParameters previous;
    ASSERT_TRUE(readParameterFile(folder / "fire.tvk", previous));
    int killed = 0;
    int leaving = 0;
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const pid_t child = start(
            {TORVIK_PROGRAM, "key", "fire.tvk", "--frame", std::to_string(run), "density=" + std::to_string(run)});
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        killed += finish(child) == -1;
        // The file is the one before or the one after, whole.
        SavedParameters now;
        ASSERT_TRUE(readParameterFile(folder / "fire.tvk", now));
        const bool before = now.track == previous.track;
        KeyTrack after = previous.track;
        FilterParameters keyed;
        evaluateAt(run, previous.track, keyed);
        keyed.density = std::uint8_t(run);
        setKey(after, run, keyed);
        EXPECT_TRUE(before || now.track == after);
        previous = now;
        // Whatever an earlier killed run left is gone by now.
        const std::size_t left = temporaries(names()).size();
        EXPECT_LE(left, 1u);
        leaving += left;
    }
    ASSERT_EQ(torvik({"key", "fire.tvk", "--frame", "999", "density=1"}).status, 0);
    EXPECT_EQ(temporaries(names()), std::vector<std::string>{});
    std::printf("%d of 20 key runs were killed before they ended, %d while writing\n", killed, leaving);
}

TEST_F(Leftovers, KilledRendersNeverDamageThePreviousOutput)
{
    makeTown(96, 64, 1);
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> moment(0, 600000);
    int killed = 0;
    for (const char* output : {"out.mkv", "out.mov", "out.gif", "out_%02d.png"}) {
        const std::string first = std::string(output) == "out_%02d.png" ? "out_00.png" : output;
        ASSERT_EQ(torvik({"render", "town.mkv", output, "--frames", "12", "--quiet"}).status, 0);
        for (int run = 1; run <= 6; ++run) {
            SCOPED_TRACE(std::string(output) + " run " + std::to_string(run));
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
            // Only the killed run's own are left (a GIF has two: its file
            // and its spool); the next run cleared the earlier ones.
            EXPECT_LE(processesOf(temporaries(names())).size(), 1u);
        }
        ASSERT_EQ(torvik({"render", "town.mkv", output, "-y", "--frames", "2", "--quiet"}).status, 0);
        EXPECT_EQ(temporaries(names()), std::vector<std::string>{});
        for (const std::string& name : names())
            if (name != "town.mkv" && name != "fire.tvk")
                fs::remove(folder / name);
    }
    std::printf("%d of 24 renders were killed before they ended\n", killed);
}

// A sequence rendered again with -y and killed at random moments, the last
// ones while its frames are being put in place: with what the next run
// does, the sequence is always the old one or the new one, never a mix.
TEST_F(Leftovers, KilledSequencesAreTheOldOrTheNewOneWhole)
{
    makeTown(96, 64, 30);
    // The two sequences the runs alternate between, made whole first.
    const std::vector<std::string> densities = {"20", "90"};
    std::vector<std::vector<std::string>> whole;
    for (const std::string& density : densities) {
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(torvik({"render", "town.mkv", "out_%02d.png", "-y", "--set", "density=" + density, "--quiet"}).status,
                  0);
        const auto took = std::chrono::steady_clock::now() - started;
        std::printf("a whole run takes %.0f ms\n", std::chrono::duration<double, std::milli>(took).count());
        whole.emplace_back();
        for (int i = 0; i < 30; ++i)
            whole.back().push_back(testing::fileText(folder / sequenceFileName("out_%02d.png", i)));
    }
    ASSERT_NE(whole[0], whole[1]);
    // Most kills land while the run is rendering; the later ones reach past
    // the moment the frames are put in place.
    std::mt19937 random(20261217);
    int killed = 0;
    int moving = 0;
    for (int run = 0; run < 48; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string& density = densities[std::size_t(run % 2)];
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = start(
            {TORVIK_PROGRAM, "render", "town.mkv", "out_%02d.png", "-y", "--set", "density=" + density, "--quiet"});
        ASSERT_GT(child, 0);
        std::uniform_int_distribution<int> moment(50000, 50000 + 12000 * run);
        std::this_thread::sleep_until(started + std::chrono::microseconds(moment(random)));
        ::kill(child, SIGKILL);
        killed += finish(child) == -1;
        for (const std::string& name : names())
            moving += name.ends_with(".frames") && fs::exists(folder / name / ".journal");
        removeRenderLeftovers(folder / "out_00.png");
        std::vector<std::string> now;
        for (int i = 0; i < 30; ++i)
            now.push_back(testing::fileText(folder / sequenceFileName("out_%02d.png", i)));
        EXPECT_TRUE(now == whole[0] || now == whole[1]);
        EXPECT_EQ(temporaries(names()), std::vector<std::string>{});
    }
    std::printf("%d of 48 renders were killed before they ended, %d while moving frames into place\n", killed, moving);
}

} // namespace
} // namespace torvik::cli
