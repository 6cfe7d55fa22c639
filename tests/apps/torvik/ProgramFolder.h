#pragma once

// A fresh folder per test, removed afterwards, in which programs (torvik,
// ffmpeg) run as a user runs them, with their output captured.

#include "Ffmpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace torvik::cli {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProgramFolder : public ::testing::Test {
  protected:
    void SetUp() override
    {
        quietenLibraries();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder =
            std::filesystem::temp_directory_path() / ("torvik-cli-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Runs a program (found on the PATH unless the name holds a /) in the
    // test's folder, and waits for it.
    Outcome run(std::vector<std::string> arguments) const
    {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::filesystem::path out = folder / ".stdout", err = folder / ".stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t child = 0;
        Outcome outcome;
        if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        outcome.out = readText(out);
        outcome.err = readText(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return outcome;
    }

    Outcome torvik(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), TORVIK_PROGRAM);
        return run(std::move(arguments));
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
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end())
                names.push_back(name);
        }
        return names;
    }

    std::filesystem::path folder;
};

} // namespace torvik::cli
