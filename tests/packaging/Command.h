#pragma once

// Runs a shell command line and hands back its exit status and what it
// wrote on standard output (standard error joined in, to show in a failure).

#include <array>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace torvik::testing {

struct CommandOutput {
    int status = -1;
    std::string text;
};

// Quoted for the shell as one word.
inline std::string shellWord(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline CommandOutput runCommand(const std::string& line)
{
    CommandOutput result;
    FILE* pipe = popen((line + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.text.append(buffer.data(), got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace torvik::testing
