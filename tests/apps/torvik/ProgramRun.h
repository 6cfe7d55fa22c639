#pragma once

// Running the torvik program (or another) from a test, in a folder of the
// test's own that is removed afterwards.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace torvik::testing {

struct ProgramOutcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder named after the test, removed with the fixture.
class ProgramFolder : public ::testing::Test {
  protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path() / ("torvik-" + std::string(info->test_suite_name()) + "-" +
                                                           std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Start a program in the folder (found on the PATH unless the name holds
    // a /), reading nothing, its output going to the named files (or
    // nowhere); the process id, or -1.
    pid_t start(std::vector<std::string> arguments, const std::string& out = "/dev/null",
                const std::string& err = "/dev/null") const
    {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t child = -1;
        if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    // The exit status of a process started here, or -1 when a signal ended
    // it.
    static int finish(pid_t child)
    {
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Run a program to its end with its output captured.
    ProgramOutcome run(std::vector<std::string> arguments) const
    {
        const std::filesystem::path out =
            std::filesystem::temp_directory_path() / ("torvik-run-" + std::to_string(::getpid()) + ".out");
        const std::filesystem::path err =
            std::filesystem::temp_directory_path() / ("torvik-run-" + std::to_string(::getpid()) + ".err");
        ProgramOutcome outcome;
        outcome.status = finish(start(std::move(arguments), out.string(), err.string()));
        outcome.out = fileText(out);
        outcome.err = fileText(err);
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        return outcome;
    }

    ProgramOutcome torvik(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), TORVIK_PROGRAM);
        return run(std::move(arguments));
    }

    // The names in the folder, sorted.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    std::filesystem::path folder;
};

// The id of a process that has ended: it ran, and was waited for.
inline pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

} // namespace torvik::testing
