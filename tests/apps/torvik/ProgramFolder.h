#pragma once

// The program folder of the command-line tests that make their own media:
// the FFmpeg libraries kept quiet, ffmpeg at hand to make test media from
// its own sources, and the files a run left behind.

#include "Ffmpeg.h"
#include "ProgramRun.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace torvik::cli {

using Outcome = testing::ProgramOutcome;
using testing::fileText;

class ProgramFolder : public testing::ProgramFolder {
  protected:
    void SetUp() override
    {
        quietenLibraries();
        testing::ProgramFolder::SetUp();
    }

    // ffmpeg, quiet, to make test media from its own sources.
    void ffmpeg(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
        const Outcome made = run(arguments);
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // The files in the folder, but for the ones listed.
    std::vector<std::string> filesBut(std::initializer_list<std::string> known) const
    {
        std::vector<std::string> names;
        for (const std::string& name : this->names())
            if (std::find(known.begin(), known.end(), name) == known.end())
                names.push_back(name);
        return names;
    }
};

} // namespace torvik::cli
