#include "OutputTarget.h"

#include "Errors.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace torvik::cli {
namespace {

struct Conversion {
    std::size_t begin = 0;
    std::size_t end = 0;
    int width = 0;
};

// The one %d of a pattern; count is how many the name holds, -1 when it
// holds a % that is neither %d, %0Nd nor %%.
int findConversions(std::string_view name, Conversion& found)
{
    int count = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%')
            continue;
        if (i + 1 < name.size() && name[i + 1] == '%') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int width = 0;
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && j - i <= 2)
            width = width * 10 + (name[j++] - '0');
        if (j >= name.size() || name[j] != 'd')
            return -1;
        found = {i, j + 1, width};
        ++count;
        i = j;
    }
    return count;
}

std::string lowerExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

} // namespace

OutputTarget parseOutputTarget(const std::string& name)
{
    OutputTarget target{name, OutputKind::png};
    Conversion conversion;
    const int conversions = findConversions(name, conversion);
    const std::string extension = lowerExtension(target.path);
    if (conversions < 0 || conversions > 1)
        throw UsageError("output " + name + ": a frame pattern holds one %d (or %04d and the like); " +
                         "write any other % as %%");
    if (conversions == 1) {
        if (conversion.begin < name.size() - target.path.filename().string().size())
            throw UsageError("output " + name + ": the %d of a frame pattern belongs in the file name, not a folder");
        if (extension != ".png")
            throw UsageError("output " + name + ": a frame pattern must name .png files, such as shot_%04d.png");
        target.kind = OutputKind::pngSequence;
        return target;
    }
    static constexpr std::array<std::pair<std::string_view, OutputKind>, 6> kinds{{
        {".mov", OutputKind::mov},
        {".webm", OutputKind::webm},
        {".mkv", OutputKind::mkv},
        {".mp4", OutputKind::mp4},
        {".gif", OutputKind::gif},
        {".png", OutputKind::png},
    }};
    for (const auto& [known, kind] : kinds) {
        if (extension == known) {
            target.kind = kind;
            return target;
        }
    }
    throw UsageError("output " + name +
                     ": cannot tell the format from its name; use .mov, .webm, .mkv, .mp4, .gif, .png "
                     "or a pattern of .png files such as shot_%04d.png");
}

bool keepsAlpha(OutputKind kind) { return kind != OutputKind::mp4 && kind != OutputKind::gif; }

std::string sequenceFileName(std::string_view pattern, long long number)
{
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            name += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t width = 0;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j])))
            width = width * 10 + std::size_t(pattern[j++] - '0');
        std::string digits = std::to_string(number < 0 ? -number : number);
        if (digits.size() < width)
            digits.insert(0, width - digits.size(), '0');
        if (number < 0)
            digits.insert(0, 1, '-');
        name += digits;
        i = j; // the 'd'
    }
    return name;
}

} // namespace torvik::cli
