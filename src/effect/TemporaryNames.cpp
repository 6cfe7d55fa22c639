#include "TemporaryNames.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <initializer_list>

namespace torvik {
namespace {

constexpr std::string_view parameterFileTag = ".tmp-";
constexpr std::string_view renderTag = ".torvik-";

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

// A counter as std::to_string writes it, after its "-".
bool isCounter(std::string_view text)
{
    return text.size() >= 2 && text.front() == '-' && (text.size() == 2 || text[1] != '0') &&
           text.find_first_not_of("0123456789", 1) == std::string_view::npos;
}

// `name` read as `prefix`, a process id, a counter ("-N", which `counted`
// asks for and a render's temporaries have only after a clash) and one of
// `suffixes`.
std::optional<TemporaryName> readName(std::string_view name, std::string_view prefix, bool counted,
                                      std::initializer_list<std::string_view> suffixes)
{
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    std::string_view tail = name.substr(prefix.size());
    const std::size_t digits = std::min(tail.find_first_not_of("0123456789"), tail.size());
    const std::optional<pid_t> process = processIdOf(tail.substr(0, digits));
    tail.remove_prefix(digits);
    const auto suffix = std::find_if(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
        return tail.size() >= suffix.size() && tail.substr(tail.size() - suffix.size()) == suffix;
    });
    if (!process || suffix == suffixes.end())
        return std::nullopt;
    const std::string_view counter = tail.substr(0, tail.size() - suffix->size());
    if ((counted || !counter.empty()) && !isCounter(counter))
        return std::nullopt;
    return TemporaryName{*process, *suffix};
}

} // namespace

std::filesystem::path parameterFileTemporary(const std::filesystem::path& file, pid_t process, unsigned counter)
{
    std::filesystem::path path = file;
    path += std::string(parameterFileTag) + std::to_string(process) + "-" + std::to_string(counter);
    return path;
}

std::optional<TemporaryName> parameterFileTemporaryOf(const std::filesystem::path& file, std::string_view name)
{
    return readName(name, file.filename().string() + std::string(parameterFileTag), true, {""});
}

std::string renderTemporaryStem(const std::filesystem::path& output)
{
    // The longest tail: ".torvik-", a process id of up to 10 digits, a
    // counter of up to 3, ".frames".
    constexpr std::size_t longestTail = 8 + 10 + 3 + 7;
    std::string stem = ".";
    stem += output.filename().string();
    if (stem.size() + longestTail > NAME_MAX)
        stem.resize(NAME_MAX - longestTail);
    return stem;
}

std::string renderTemporaryName(const std::filesystem::path& output, pid_t process, int attempt,
                                std::string_view suffix)
{
    // Appended piece by piece: GCC 12 at -O3 takes `"." + string` for an
    // overlapping copy and warns (-Wrestrict) where none can happen.
    std::string name = renderTemporaryStem(output);
    name += renderTag;
    name += std::to_string(process);
    if (attempt > 0) {
        name += '-';
        name += std::to_string(attempt);
    }
    name += suffix;
    return name;
}

std::optional<TemporaryName> renderTemporaryOf(const std::filesystem::path& output, std::string_view name)
{
    return readName(name, renderTemporaryStem(output) + std::string(renderTag), false,
                    {partSuffix, spoolSuffix, framesSuffix});
}

} // namespace torvik
