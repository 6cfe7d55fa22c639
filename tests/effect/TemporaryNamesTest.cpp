// The names of temporaries: every name a writer makes is recognised as the
// temporary of its file, with the process that made it, and no other file's
// temporary or near miss is.

#include "effect/TemporaryNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace torvik {
namespace {

TEST(TemporaryNames, WhatIsMadeIsRecognised)
{
    const std::string longName(NAME_MAX - 4, 'n');
    const std::vector<std::string> outputs{"out.mkv", "folder/out_0000.png", longName + ".mov", "100%.gif"};
    for (const std::string& output : outputs) {
        for (const std::string_view suffix : {partSuffix, spoolSuffix, framesSuffix}) {
            for (const int attempt : {0, 1, 99}) {
                const std::string name = renderTemporaryName(output, 2147483647, attempt, suffix);
                SCOPED_TRACE(name);
                EXPECT_LE(name.size(), std::size_t(NAME_MAX));
                const std::optional<TemporaryName> read = renderTemporaryOf(output, name);
                ASSERT_TRUE(read);
                EXPECT_EQ(read->process, 2147483647);
                EXPECT_EQ(read->suffix, suffix);
                EXPECT_FALSE(renderTemporaryOf("other.mkv", name));
                EXPECT_FALSE(parameterFileTemporaryOf(output, name));
            }
        }
    }
    for (const unsigned counter : {0u, 7u, 4294967295u}) {
        const std::filesystem::path temporary = parameterFileTemporary("presets/fire.tvk", 42, counter);
        SCOPED_TRACE(temporary.string());
        EXPECT_EQ(temporary.parent_path(), "presets");
        const std::optional<TemporaryName> read =
            parameterFileTemporaryOf("presets/fire.tvk", temporary.filename().string());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->process, 42);
        EXPECT_FALSE(parameterFileTemporaryOf("presets/fire2.tvk", temporary.filename().string()));
        EXPECT_FALSE(renderTemporaryOf("presets/fire.tvk", temporary.filename().string()));
    }
}

TEST(TemporaryNames, NearMissesAreNotTemporaries)
{
    for (const char* name : {
             ".out.mkv.torvik-042.part",    // a process id is never written with a leading zero
             ".out.mkv.torvik-12-03.part",  // nor a counter
             ".out.mkv.torvik-12-.part",    // a counter without digits
             ".out.mkv.torvik-.part",       // no process
             ".out.mkv.torvik-12.part.old", // another name that starts like one
             ".out.mkv.torvik-12.tmp",      // no kind of ours
             "out.mkv.torvik-12.part",      // not hidden
             ".out.mkv.torvik-99999999999.part",
         }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(renderTemporaryOf("out.mkv", name));
    }
    for (const char* name : {"fire.tvk.tmp-12", "fire.tvk.tmp-12-", "fire.tvk.tmp-012-1", "fire.tvk.tmp-12-01",
                             "fire.tvk.tmp--1", "fire.tvk.tmp-12-1.bak"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parameterFileTemporaryOf("fire.tvk", name));
    }
}

} // namespace
} // namespace torvik
