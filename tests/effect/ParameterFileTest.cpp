/*
 * Checks the parameter file: a 17-byte magic text, the saved frame count as an int32 at 17, and
 * the 13076-byte key track at 21, for 13097 bytes in all. Loading rescales key frames from the
 * saved count to the current clip and keeps the dialog frame inside it. readParameterFile returns
 * the track and count as saved. Each refused or failed file reports a status, whose message and
 * detail the tests check. Tests on disk use the `ParameterFiles` fixture, which gives each test
 * its own empty folder and removes it afterwards; saves must replace the target whole or not at
 * all and leave no other file behind.
 */
#include "effect/ParameterFile.h"
#include "effect/ByteOrder.h"
#include "effect/ParameterTable.h"

#include "TrackFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace torvik {
namespace {

namespace fs = std::filesystem;

class ParameterFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The folder name joins the process id and the test name, so concurrent processes and
        // tests never share a folder. Removing it first clears anything an earlier run left.
        folder = fs::temp_directory_path() / ("torvik-files-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
    static std::vector<std::uint8_t> read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const fs::path& path, std::span<const std::uint8_t> bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Lists the names of the folder's entries, so a test can check that no temporary file remains
    // beside the target.
    std::vector<fs::path> entries() const
    {
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename());
        return names;
    }

    fs::path folder;
};

using testing::keyFrames;
using testing::trackWithKeys;

TEST(FileName, CompletesWithTheExtension)
{
    struct Case {
        const char* chosen;
        const char* used;
    };
    // The cases fix the rule. A name is kept when it is shorter than four characters or has a dot
    // fourth from its end; otherwise it gets ".tvk". So "ab.c" and "fire.tvk2" are extended, while
    // "a.txt" and "abc" are not.
    const Case cases[] = {
        {"params", "params.tvk"}, {"a.txt", "a.txt"},
        {"abc", "abc"},           {"fire.tvk", "fire.tvk"},
        {"ab.c", "ab.c.tvk"},     {"/tmp/x/hot", "/tmp/x/hot.tvk"},
        {".tvk", ".tvk"},         {"fire.tvk2", "fire.tvk2.tvk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(completeParameterFileName(c.chosen), c.used) << c.chosen;
}

TEST(Rescale, KeysFollowTheClipLength)
{
    struct Case {
        std::int32_t saved, current;
        std::vector<std::int32_t> keys, expected;
    };
    // A key moves to trunc(frame × current / saved + 0.5); for example 50 × 200 / 100 + 0.5 =
    // 100.5 becomes 100. Keys that land past the current count are dropped, and a saved count of 0
    // or less leaves frames unscaled.
    const Case cases[] = {
        {100, 200, {0, 50, 100}, {0, 100, 200}},
        {100, 33, {0, 50, 100}, {0, 17, 33}},       // 50 × 0.33 + 0.5 = 17.0
        {100, 100, {0, 50, 120, 130}, {0, 50}},     // keys beyond the count are dropped
        {100, 10, {0, 14, 15, 100}, {0, 1, 2, 10}}, // 1.4 + 0.5 and 1.5 + 0.5 truncate
        {0, 50, {0, 20, 60}, {0, 20}},              // no saved count: frames kept, then cut
        {-5, 50, {0, 20, 40}, {0, 20, 40}},
    };
    for (const Case& c : cases) {
        KeyTrack track = trackWithKeys(c.keys);
        rescaleTrack(track, c.saved, c.current);
        EXPECT_EQ(keyFrames(track), c.expected) << c.saved << " to " << c.current;
    }
}

TEST(Rescale, DialogFrameStaysInTheClip)
{
    struct Case {
        std::int32_t stored, expected;
    };
    // The dialog frame is clamped into 0 to the clip's frame count: 120 becomes 100 and −7 becomes
    // 0.
    for (const Case& c : {Case{40, 40}, Case{120, 100}, Case{-7, 0}}) {
        KeyTrack track = trackWithKeys({0});
        track.setDialogFrame(c.stored);
        rescaleTrack(track, 100, 100);
        EXPECT_EQ(track.dialogFrame(), c.expected);
    }
}

TEST(Rescale, HugeScalesStayInRange)
{
    // Scaling 2·10^9 by 2·10^9 / 1 goes far past int32. The result counts as beyond the clip, so
    // the key is dropped and only key 0 is left.
    KeyTrack track = trackWithKeys({0, 2000000000});
    rescaleTrack(track, 1, 2000000000);
    EXPECT_EQ(track.keyCount(), 1);
    KeyTrack back = trackWithKeys({0, 1});
    // This negative frame scales to about −4·10^18, which is clamped to the least int32 and,
    // unlike a frame past the end, kept.
    back.setKeyFrame(1, -2000000000);
    rescaleTrack(back, 1, 2000000000);
    EXPECT_EQ(back.keyFrame(1), std::numeric_limits<std::int32_t>::min());
}

TEST_F(ParameterFiles, SaveWritesMagicCountAndTrack)
{
    KeyTrack track = trackWithKeys({0, 50, 100});
    track.setDialogFrame(50);
    const fs::path path = folder / "fire.tvk";
    // A 21-byte header plus the 13076-byte track gives 13097 bytes.
    ASSERT_TRUE(saveParameterFile(path, track, 100));
    const std::vector<std::uint8_t> bytes = read(path);
    ASSERT_EQ(bytes.size(), 13097u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "KOR Torvik Params");
    EXPECT_EQ(readI32(bytes, 17), 100);
    // The track bytes follow the header unchanged.
    EXPECT_TRUE(std::equal(track.bytes.begin(), track.bytes.end(), bytes.begin() + 21));
    EXPECT_EQ(entries(), std::vector<fs::path>{"fire.tvk"}); // no temporary left behind
}

TEST_F(ParameterFiles, LoadIntoLongerAndShorterClips)
{
    KeyTrack saved = trackWithKeys({0, 50, 100});
    saved.setDialogFrame(50);
    const fs::path path = folder / "fire.tvk";
    ASSERT_TRUE(saveParameterFile(path, saved, 100));

    KeyTrack longer;
    // With keys saved for 100 frames, a 200-frame clip doubles them.
    ASSERT_TRUE(loadParameterFile(path, 200, longer));
    EXPECT_EQ(keyFrames(longer), (std::vector<std::int32_t>{0, 100, 200}));
    EXPECT_EQ(longer.dialogFrame(), 50); // not rescaled

    KeyTrack shorter;
    ASSERT_TRUE(loadParameterFile(path, 33, shorter));
    // 50 × 33 / 100 + 0.5 = 17.0, and 100 becomes 33. The dialog frame 50 lies past 33 and is
    // clamped, not scaled.
    EXPECT_EQ(keyFrames(shorter), (std::vector<std::int32_t>{0, 17, 33}));
    EXPECT_EQ(shorter.dialogFrame(), 33);
}

TEST_F(ParameterFiles, ReadAsSavedKeepsEveryKeyAndTheCount)
{
    // Keys beyond the saved count, which loading into a clip would drop.
    KeyTrack track = trackWithKeys({0, 50, 120});
    track.setDialogFrame(120);
    const fs::path path = folder / "fire.tvk";
    ASSERT_TRUE(saveParameterFile(path, track, 100));
    SavedParameters saved;
    // readParameterFile neither rescales nor drops keys: the key at 120 survives although the
    // saved count is 100.
    ASSERT_TRUE(readParameterFile(path, saved));
    EXPECT_EQ(saved.frameCount, 100);
    EXPECT_TRUE(saved.track == track);

    const auto bytes = encodeParameterFile(track, 100);
    // Only the first 200 bytes: the magic is whole but the track is cut.
    write(folder / "short.tvk", std::span(bytes).first(200));
    SavedParameters untouched;
    EXPECT_EQ(readParameterFile(folder / "short.tvk", untouched).status, ParameterFileStatus::tooShort);
    // A refused read leaves the output as it was default-constructed.
    EXPECT_EQ(untouched.frameCount, 0);
    EXPECT_TRUE(untouched.track == KeyTrack{});
}

TEST_F(ParameterFiles, ReplacesAnExistingFile)
{
    const fs::path path = folder / "fire.tvk";
    ASSERT_TRUE(saveParameterFile(path, trackWithKeys({0, 5}), 10));
    // The second save to the same path must fully replace the first.
    ASSERT_TRUE(saveParameterFile(path, trackWithKeys({0, 7}), 10));
    KeyTrack track;
    ASSERT_TRUE(loadParameterFile(path, 10, track));
    EXPECT_EQ(keyFrames(track), (std::vector<std::int32_t>{0, 7}));
}

TEST_F(ParameterFiles, RefusedFilesLeaveTheTrackAsItWas)
{
    const auto whole = encodeParameterFile(trackWithKeys({0, 5}), 10);
    std::vector<std::uint8_t> wrongMagic(whole.begin(), whole.end());
    // One byte of the magic is changed; the rest of the file is whole.
    wrongMagic[3] = 'X';
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ParameterFileStatus status;
        const char* text;
        const char* title;
    };
    // A file that does not begin with the full magic, including an empty file or three bytes, is
    // notParameterFile. A file with the magic but fewer than 13097 bytes, down to the bare 21-byte
    // header, is tooShort.
    const Case cases[] = {
        {"magic.tvk", wrongMagic, ParameterFileStatus::notParameterFile, "The File is't Torvik Param", "Opa"},
        {"empty.tvk", {}, ParameterFileStatus::notParameterFile, "The File is't Torvik Param", "Opa"},
        {"tiny.tvk", {'K', 'O', 'R'}, ParameterFileStatus::notParameterFile, "The File is't Torvik Param", "Opa"},
        {"cut.tvk", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1), ParameterFileStatus::tooShort,
         "The File is too short to be Torvik Param", "Opa"},
        {"header.tvk", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 21), ParameterFileStatus::tooShort,
         "The File is too short to be Torvik Param", "Opa"},
    };
    for (const Case& c : cases) {
        write(folder / c.name, c.bytes);
        KeyTrack track = trackWithKeys({0, 3, 9});
        const KeyTrack before = track;
        const ParameterFileResult result = loadParameterFile(folder / c.name, 10, track);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(messageText(result.status), c.text) << c.name;
        EXPECT_EQ(messageTitle(result.status), c.title) << c.name;
        // The detail carries the file name, so the message can say which file was refused.
        EXPECT_NE(result.detail.find(c.name), std::string::npos) << result.detail;
        EXPECT_EQ(track, before) << c.name;
    }
}

TEST_F(ParameterFiles, DamagedButWholeFilesLoadToDefinedTracks)
{
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    // 255 keys running backwards from frame 1000, as no dialog saves them.
    KeyTrack backwards = trackWithKeys({0});
    backwards.setKeyCount(255);
    // Every slot gets a frame: 1000, 993, and so on down to 1000 − 7 × 255 = −785.
    for (int k = 0; k < 256; ++k)
        backwards.setKeyFrame(k, 1000 - 7 * k);
    // A count of 0 in an otherwise valid track; loading must give key 0 alone.
    KeyTrack noCount = trackWithKeys({0, 50});
    noCount.setKeyCount(0);
    struct Case {
        const char* what;
        KeyTrack track;
        std::int32_t dialogFrame;
        std::int32_t savedCount;
        std::int32_t frameCount;
        std::vector<std::int32_t> keys;
        std::int32_t expectedDialogFrame;
    };
    // A dialog frame of the most int clamps to the 100-frame clip, and the least int clamps to 0.
    // A clip of −5 frames drops the keys at 50 and 100. With a saved count of the least int,
    // frames are kept as for any count not above 0. With saved and current counts both the most
    // int, 50 scales to itself.
    const Case cases[] = {
        {"dialog frame beyond int", trackWithKeys({0, 50}), most, 100, 100, {0, 50}, 100},
        {"dialog frame below int", trackWithKeys({0, 50}), least, 100, 100, {0, 50}, 0},
        // Scaled to nothing, both keys land on frame 0, where the first one counts.
        {"loaded into a clip of no frames", trackWithKeys({0, 50}), 10, 100, 0, {0, 0}, 0},
        {"loaded into a negative clip", trackWithKeys({0, 50, 100}), 10, 100, -5, {0}, 0},
        {"saved count the least int", trackWithKeys({0, 50}), 0, least, 100, {0, 50}, 0},
        {"saved count and clip the most int", trackWithKeys({0, 50}), 0, most, most, {0, 50}, 0},
        {"key count 0", noCount, 0, 100, 100, {0}, 0},
        {"255 keys backwards", backwards, 0, 100, 100, {1000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyTrack saved = c.track;
        saved.setDialogFrame(c.dialogFrame);
        write(folder / "damaged.tvk", encodeParameterFile(saved, c.savedCount));
        KeyTrack track;
        // Each of these records still loads without a refusal status.
        ASSERT_TRUE(loadParameterFile(folder / "damaged.tvk", c.frameCount, track));
        EXPECT_EQ(keyFrames(track), c.keys);
        EXPECT_EQ(track.dialogFrame(), c.expectedDialogFrame);
        // Whatever the keys, every frame evaluates.
        FilterParameters p;
        // Evaluation at both int32 extremes and around 0 must finish on every loaded track.
        for (const std::int32_t frame : {least, -1, 0, 50, most})
            evaluateAt(frame, track, p);
    }
}

TEST_F(ParameterFiles, MissingFileCannotBeOpened)
{
    KeyTrack track = trackWithKeys({0, 3});
    const KeyTrack before = track;
    // A missing path, a folder and a FIFO all give openFailed and leave the track untouched.
    const ParameterFileResult result = loadParameterFile(folder / "none.tvk", 10, track);
    EXPECT_EQ(result.status, ParameterFileStatus::openFailed);
    EXPECT_EQ(messageText(result.status), "Open File Error");
    EXPECT_EQ(messageTitle(result.status), "Open As");
    EXPECT_EQ(track, before);

    EXPECT_EQ(loadParameterFile(folder, 10, track).status, ParameterFileStatus::openFailed); // a folder
    EXPECT_EQ(track, before);

    // A FIFO nobody writes to is refused, not waited on.
    ASSERT_EQ(::mkfifo((folder / "pipe.tvk").c_str(), 0600), 0);
    // The detail names the file and gives the reason it was refused.
    const ParameterFileResult fifo = loadParameterFile(folder / "pipe.tvk", 10, track);
    EXPECT_EQ(fifo.status, ParameterFileStatus::openFailed);
    EXPECT_NE(fifo.detail.find("pipe.tvk: not a regular file"), std::string::npos) << fifo.detail;
    EXPECT_EQ(track, before);
}

TEST_F(ParameterFiles, LongerFilesReadOnlyTheirFirstBytes)
{
    const auto bytes = encodeParameterFile(trackWithKeys({0, 4}), 10);
    std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
    // 20000 bytes: a valid file followed by 0xAB filler, which loading ignores.
    longer.resize(20000, 0xAB);
    write(folder / "long.tvk", longer);
    KeyTrack track;
    ASSERT_TRUE(loadParameterFile(folder / "long.tvk", 10, track));
    EXPECT_EQ(keyFrames(track), (std::vector<std::int32_t>{0, 4}));
}

TEST_F(ParameterFiles, CreateFailsInAMissingFolder)
{
    // The missing subfolder makes creating the file fail. This is reported as createFailed, with
    // the file name in the detail.
    const ParameterFileResult result = saveParameterFile(folder / "no" / "fire.tvk", trackWithKeys({0}), 10);
    EXPECT_EQ(result.status, ParameterFileStatus::createFailed);
    EXPECT_EQ(messageText(result.status), "Create File Error");
    EXPECT_EQ(messageTitle(result.status), "Save As");
    EXPECT_NE(result.detail.find("fire.tvk"), std::string::npos);
}

TEST_F(ParameterFiles, FailedSaveKeepsTheOldFile)
{
    const fs::path path = folder / "fire.tvk";
    ASSERT_TRUE(saveParameterFile(path, trackWithKeys({0, 5}), 10));
    const std::vector<std::uint8_t> old = read(path);

    // A file size limit below the file's size makes the write fail part way.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going over the limit makes the write fail with an error instead of
    // ending the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 1000 bytes is well below the 13097 bytes the file needs.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ParameterFileResult result = saveParameterFile(path, trackWithKeys({0, 7}), 10);
    // The limit and the handler are restored before any expectation runs, so a failing check
    // cannot leave the process limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result.status, ParameterFileStatus::writeFailed);
    // The failed save leaves the old bytes in place and adds no entry to the folder.
    EXPECT_EQ(read(path), old);
    EXPECT_EQ(entries(), std::vector<fs::path>{"fire.tvk"});
}

TEST_F(ParameterFiles, SavingOverAFolderFailsCleanly)
{
    fs::create_directory(folder / "taken.tvk");
    // A folder in the target's place makes the save fail as writeFailed, and the folder remains
    // the only entry.
    EXPECT_EQ(saveParameterFile(folder / "taken.tvk", trackWithKeys({0}), 10).status, ParameterFileStatus::writeFailed);
    EXPECT_EQ(entries(), std::vector<fs::path>{"taken.tvk"});
}

// A file put together byte by byte from the record's layout, as another
// program would write it, loads to the values it holds.
TEST_F(ParameterFiles, IndependentlyWrittenFileLoads)
{
    // Starts from zeros, so key 0's values, every reserved byte and every field not set below are
    // 0.
    std::vector<std::uint8_t> file(13097, 0);
    const std::string magic = "KOR Torvik Params";
    std::copy(magic.begin(), magic.end(), file.begin());
    writeI32(file, 17, 50); // saved frame count
    // The track begins after the 17-byte magic and the 4-byte count.
    const std::size_t t = 21;
    writeI32(file, t + 0, 25);     // dialogFrame
    file[t + 4] = 2;               // keyCount
    // Key 1's frame sits at 5 + 4 × 1 within the track.
    writeI32(file, t + 5 + 4, 50); // key 1 at frame 50
    const int k = 1;               // every value below is key 1's
    file[t + 1029 + k] = 11;       // density
    file[t + 1285 + k] = 12;       // velocity
    file[t + 1541 + k] = 13;       // oxygen
    file[t + 1797 + k] = 14;       // turbulence
    file[t + 2053 + k] = 15;       // amplitude
    file[t + 2309 + k] = 16;       // speckle
    file[t + 2565 + k] = 0x31;     // paletteColors[3] red
    file[t + 2821 + k] = 0x32;     //   green
    file[t + 3077 + k] = 0x33;     //   blue
    file[t + 3333 + k] = 0x21;     // paletteColors[2]
    file[t + 3589 + k] = 0x22;
    file[t + 3845 + k] = 0x23;
    file[t + 4101 + k] = 0x11; // paletteColors[1]
    file[t + 4357 + k] = 0x12;
    file[t + 4613 + k] = 0x13;
    file[t + 4869 + k] = 0x01; // paletteColors[0]
    file[t + 5125 + k] = 0x02;
    file[t + 5381 + k] = 0x03;
    file[t + 5637 + k] = 0x41; // glowColor
    file[t + 5893 + k] = 0x42;
    file[t + 6149 + k] = 0x43;
    file[t + 6405 + k] = 20;                  // paletteStops[3]
    file[t + 6661 + k] = 21;                  // paletteStops[2]
    file[t + 6917 + k] = 22;                  // paletteStops[1]
    file[t + 7173 + k] = 23;                  // paletteStops[0]
    file[t + 7429 + k] = 24;                  // alpha
    writeF32(file, t + 7685 + 4 * k, 99.5f);  // rotationTilt
    writeF32(file, t + 8709 + 4 * k, -45.0f); // rotationAngle
    file[t + 9733 + k] = 5;                   // flameDirection
    file[t + 9989 + k] = 26;                  // phase
    file[t + 10245 + k] = 6;                  // effectDirection
    file[t + 10501 + k] = 1;                  // useSpark
    file[t + 10757 + k] = 1;                  // useGlow
    file[t + 11013 + k] = 1;                  // useDroplet
    file[t + 11269 + k] = 27;                 // sparkDensity
    file[t + 11525 + k] = 28;                 // sparkHeight
    file[t + 11781 + k] = 29;                 // sparkChaos
    file[t + 12037 + k] = 30;                 // glowSize
    file[t + 12293 + k] = 31;                 // glowVolume
    file[t + 12549 + k] = 32;                 // dropSize
    file[t + 12805 + k] = 33;                 // dropDensity
    file[t + 13061] = 1;                      // useCustomPalette
    file[t + 13062] = 3;                      // maskType
    file[t + 13063] = 1;                      // birth
    file[t + 13065] = 1;                      // useTransition
    file[t + 13066] = 2;                      // effectType
    file[t + 13067] = 0;                      // useAlphaChannel
    writeI32(file, t + 13072, 1);             // invert
    write(folder / "other.tvk", file);

    KeyTrack track;
    ASSERT_TRUE(loadParameterFile(folder / "other.tvk", 100, track)); // keys rescale to 0, 100
    EXPECT_EQ(keyFrames(track), (std::vector<std::int32_t>{0, 100}));
    EXPECT_EQ(track.dialogFrame(), 25);
    FilterParameters p;
    // Frame 100 is exactly key 1, so every keyed value is key 1's own, with no blending.
    evaluateAt(100, track, p);

    FilterParameters expected;
    expected.density = 11;
    expected.velocity = 12;
    expected.oxygen = 13;
    expected.turbulence = 14;
    expected.amplitude = 15;
    expected.speckle = 16;
    // The file's first colour plane holds paletteColors[3], so the array reads in reverse of file
    // order, and paletteStops likewise. Each value has red in its lowest byte, so 0x01, 0x02, 0x03
    // give 0x030201.
    expected.paletteColors = {0x030201, 0x131211, 0x232221, 0x333231};
    expected.glowColor = 0x434241;
    expected.paletteStops = {23, 22, 21, 20};
    expected.alpha = 24;
    expected.rotationTilt = 99.5f;
    expected.rotationAngle = -45.0f;
    expected.flameDirection = 5;
    expected.phase = 26;
    expected.effectDirection = 6;
    expected.useSpark = 1;
    expected.useGlow = 1;
    expected.useDroplet = 1;
    expected.sparkDensity = 27;
    expected.sparkHeight = 28;
    expected.sparkChaos = 29;
    expected.glowSize = 30;
    expected.glowVolume = 31;
    expected.dropSize = 32;
    expected.dropDensity = 33;
    expected.useCustomPalette = 1;
    expected.maskType = 3;
    expected.birth = 1;
    expected.useTransition = 1;
    expected.effectType = 2;
    expected.useAlphaChannel = 0;
    expected.invert = 1;
    EXPECT_EQ(p, expected);

    // And what this code writes is the same bytes, rescaled keys aside.
    KeyTrack same;
    // Decoding for a clip of the saved 50 frames scales by 50 / 50 and leaves the key at 50.
    // Encoding again must then reproduce the file byte for byte, zeros included.
    ASSERT_TRUE(decodeParameterFile(file, 50, same));
    const auto written = encodeParameterFile(same, 50);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), written.begin()));
}

} // namespace
} // namespace torvik
