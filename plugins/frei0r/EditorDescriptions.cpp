// Writes the editors' descriptions of the plug-in, with the names of the
// presets the build made in PRESET_FOLDER (none when it is no folder), which
// an installation puts in INSTALLED_PRESET_FOLDER.
// Usage: torvik_editor_descriptions KDENLIVE_XML SHOTCUT_JS PRESET_FOLDER INSTALLED_PRESET_FOLDER

#include "EditorDescriptions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Written beside the target and renamed over it, so that a failed run leaves
// no half file for the build to take as done.
bool writeFile(const std::filesystem::path& target, const std::string& text)
{
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    std::error_code error;
    if (out)
        std::filesystem::rename(temporary, target, error);
    if (!out || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

// The presets' names, sorted: their files' names without ".tvk". Names a
// list could not hold (with the lists' separators in them) are left out.
std::vector<std::string> presetNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& file = it->path();
        const std::string name = file.stem().string();
        if (file.extension() == ".tvk" && name.find_first_of(",;\"|") == std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s KDENLIVE_XML SHOTCUT_JS PRESET_FOLDER INSTALLED_PRESET_FOLDER\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> presets = presetNames(argv[3]);
    const std::string texts[] = {torvik::frei0r::kdenliveEffect(presets),
                                 torvik::frei0r::shotcutParameters(presets, argv[4])};
    for (int i = 0; i < 2; ++i)
        if (!writeFile(argv[i + 1], texts[i])) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[i + 1]);
            return 1;
        }
    return 0;
}
