// torvik info and torvik key on real files: JSON that any reader takes,
// whatever the file holds or is named; key commands run side by side that
// lose no update; and files written through links, keeping their mode.

#include "ProgramRun.h"

#include "effect/ParameterFile.h"
#include "effect/ParameterTable.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace torvik::cli {
namespace {

namespace fs = std::filesystem;

using ParameterFileCommands = testing::ProgramFolder;

TEST_F(ParameterFileCommands, InfoJsonIsValidWhateverTheFileHoldsOrIsNamed)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::string name;
        float real; // every real parameter of the file
        nlohmann::json expected;
    };
    const Case cases[] = {
        {"plain", "plain.tvk", 1.5f, 1.5},
        {"quotes, backslashes and controls", "a \"b\" \\c\td.tvk", 2.0f, 2.0},
        {"bytes that are not UTF-8", "caf\xe9 \xff.tvk", 0.25f, 0.25},
        {"not a number", "nan.tvk", nan, nullptr},
        {"infinite", "inf.tvk", infinity, nullptr},
        {"minus infinity", "minf.tvk", -infinity, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilterParameters p = defaultParameters();
        int reals = 0;
        for (const ParameterInfo& row : parameterTable())
            if (row.kind == ParameterKind::real) {
                fieldOf<float>(p, row) = c.real;
                ++reals;
            }
        ASSERT_GT(reals, 0);
        KeyTrack track = makeTrack(p);
        setKey(track, 10, p);
        ASSERT_TRUE(saveParameterFile(folder / c.name, track, 20));

        const testing::ProgramOutcome info = torvik({"info", c.name, "--json"});
        ASSERT_EQ(info.status, 0) << info.err;
        nlohmann::json document;
        ASSERT_NO_THROW(document = nlohmann::json::parse(info.out)) << info.out;
        EXPECT_EQ(document["frameCount"], 20);
        ASSERT_EQ(document["keys"].size(), 2u);
        EXPECT_EQ(document["keys"][1]["frame"], 10);
        for (const ParameterInfo& row : parameterTable()) {
            if (row.kind != ParameterKind::real)
                continue;
            const nlohmann::json& values =
                row.keying == Keying::clip ? document["clip"] : document["keys"][1]["values"];
            EXPECT_EQ(values[std::string(row.name)], c.expected) << row.name;
        }
        // The name as given; bytes that are not UTF-8 stand as U+FFFD.
        const std::string name = document["file"];
        std::string expectedName;
        for (const char ch : c.name)
            expectedName += static_cast<unsigned char>(ch) >= 0x80 ? "\xef\xbf\xbd" : std::string(1, ch);
        EXPECT_EQ(name, expectedName);
    }
}

// Twenty key commands on one file at once: each waits for the one before to
// replace the file, so every key arrives.
TEST_F(ParameterFileCommands, KeysSetSideBySideAreAllKept)
{
    ASSERT_EQ(torvik({"key", "fire.tvk", "--frame-count", "100", "velocity=60"}).status, 0);
    constexpr int runs = 20;
    std::vector<pid_t> children;
    for (int i = 1; i <= runs; ++i)
        children.push_back(start(
            {TORVIK_PROGRAM, "key", "fire.tvk", "--frame", std::to_string(i * 4), "density=" + std::to_string(i)}));
    for (const pid_t child : children)
        EXPECT_EQ(finish(child), 0);
    SavedParameters saved;
    ASSERT_TRUE(readParameterFile(folder / "fire.tvk", saved));
    ASSERT_EQ(saved.track.usedKeys(), runs + 1);
    for (int i = 1; i <= runs; ++i) {
        FilterParameters p{};
        readKey(saved.track, i, p);
        EXPECT_EQ(saved.track.keyFrame(i), i * 4);
        EXPECT_EQ(p.density, i);
    }
    EXPECT_EQ(names(), std::vector<std::string>{"fire.tvk"});
}

// A link stays a link and its file takes the change; a private file stays
// private.
TEST_F(ParameterFileCommands, KeyWritesThroughLinksAndKeepsTheMode)
{
    fs::create_directory(folder / "presets");
    ASSERT_EQ(torvik({"key", "presets/fire.tvk", "--frame-count", "50", "velocity=60"}).status, 0);
    fs::permissions(folder / "presets/fire.tvk", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("presets/fire.tvk", folder / "link.tvk");
    fs::create_symlink("link.tvk", folder / "chain.tvk");

    ASSERT_EQ(torvik({"key", "link.tvk", "--frame", "10", "velocity=90"}).status, 0);
    ASSERT_EQ(torvik({"key", "chain.tvk", "--frame", "20", "velocity=30"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(folder / "link.tvk"));
    EXPECT_TRUE(fs::is_symlink(folder / "chain.tvk"));
    SavedParameters saved;
    ASSERT_TRUE(readParameterFile(folder / "presets/fire.tvk", saved));
    EXPECT_EQ(saved.track.usedKeys(), 3);
    struct stat status {};
    ASSERT_EQ(::stat((folder / "presets/fire.tvk").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(names(), (std::vector<std::string>{"chain.tvk", "link.tvk", "presets"}));

    // A link to a file not made yet makes it.
    fs::create_symlink("presets/new.tvk", folder / "new.tvk");
    ASSERT_EQ(torvik({"key", "new.tvk", "velocity=10"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(folder / "new.tvk"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "presets/new.tvk")));
}

} // namespace
} // namespace torvik::cli
