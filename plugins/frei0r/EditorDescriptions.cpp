// Writes the editors' descriptions of the plug-in.
// Usage: torvik_editor_descriptions KDENLIVE_XML SHOTCUT_JS

#include "EditorDescriptions.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s KDENLIVE_XML SHOTCUT_JS\n", argv[0]);
        return 2;
    }
    const std::string texts[] = {torvik::frei0r::kdenliveEffect(), torvik::frei0r::shotcutParameters()};
    for (int i = 0; i < 2; ++i)
        if (!writeFile(argv[i + 1], texts[i])) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[i + 1]);
            return 1;
        }
    return 0;
}
