#include "Leftovers.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace torvik::cli {
namespace {

namespace fs = std::filesystem;

// A process id as std::to_string writes it: digits without a leading zero.
std::optional<pid_t> processIdOf(std::string_view digits)
{
    if (digits.empty() || digits.size() > 10 || digits.front() == '0')
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > INT_MAX)
        return std::nullopt;
    return pid_t(value);
}

// A run whose process is gone left its files behind. This process has made
// none yet when it looks, so a name with its own id (a reused one) is a
// leftover too. A process of another user answers EPERM: it is alive.
bool isGone(pid_t process)
{
    if (process == ::getpid())
        return true;
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

// Each entry of folder whose name is prefix, a process id, then the rest the
// match accepts, and whose type is the one the writer makes (never a link).
template <class Rest>
std::vector<fs::path> removeMatching(const fs::path& folder, const std::string& prefix, fs::file_type type,
                                     Rest restMatches)
{
    std::vector<fs::path> removed;
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    if (error)
        return removed;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view tail = std::string_view(name).substr(prefix.size());
        const std::size_t digits = tail.find_first_not_of("0123456789");
        const std::optional<pid_t> process = processIdOf(tail.substr(0, digits));
        if (!process || digits == std::string_view::npos || !restMatches(tail.substr(digits)))
            continue;
        if (entry.symlink_status(error).type() != type || error || !isGone(*process))
            continue;
        if (fs::remove_all(entry.path(), error) > 0 && !error)
            removed.push_back(entry.path());
    }
    return removed;
}

} // namespace

std::string renderTemporaryStem(const fs::path& output)
{
    // The longest tail: ".torvik-", a process id of up to 10 digits, ".frames".
    constexpr std::size_t longestTail = 8 + 10 + 7;
    std::string stem = ".";
    stem += output.filename().string();
    if (stem.size() + longestTail > NAME_MAX)
        stem.resize(NAME_MAX - longestTail);
    return stem;
}

std::vector<fs::path> removeRenderLeftovers(const fs::path& output)
{
    const std::string prefix = renderTemporaryStem(output) + ".torvik-";
    std::vector<fs::path> removed = removeMatching(output.parent_path(), prefix, fs::file_type::regular,
                                                   [](std::string_view rest) { return rest == ".part"; });
    for (const fs::path& folder : removeMatching(output.parent_path(), prefix, fs::file_type::directory,
                                                 [](std::string_view rest) { return rest == ".frames"; }))
        removed.push_back(folder);
    return removed;
}

std::vector<fs::path> removeParameterFileLeftovers(const fs::path& file)
{
    return removeMatching(file.parent_path(), file.filename().string() + ".tmp-", fs::file_type::regular,
                          [](std::string_view rest) {
                              // "-N", N a counter as std::to_string writes it.
                              return rest.size() >= 2 && rest.front() == '-' &&
                                     rest.find_first_not_of("0123456789", 1) == std::string_view::npos &&
                                     (rest.size() == 2 || rest[1] != '0');
                          });
}

} // namespace torvik::cli
