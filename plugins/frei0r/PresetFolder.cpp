#include "PresetFolder.h"

#include "host/ModulePath.h"

#include <system_error>

// The way from the installed plug-in's folder to the installed data folder
// ("../../share/torvik"), and from the plug-in's build folder to the build's
// bin/ ("../../bin").
#ifndef TORVIK_DATA_FROM_FREI0R
#define TORVIK_DATA_FROM_FREI0R "../../share/torvik"
#endif
#ifndef TORVIK_BUILD_DATA_FROM_FREI0R
#define TORVIK_BUILD_DATA_FROM_FREI0R "../../bin"
#endif

namespace torvik::frei0r {

std::filesystem::path presetFolderFor(const std::filesystem::path& pluginFolder)
{
    if (pluginFolder.empty())
        return {};
    for (const char* way : {TORVIK_DATA_FROM_FREI0R, TORVIK_BUILD_DATA_FROM_FREI0R}) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::weakly_canonical(pluginFolder / way / "Velmora", error);
        if (!error && std::filesystem::is_directory(folder, error))
            return folder;
    }
    return {};
}

std::filesystem::path presetFolder() { return presetFolderFor(moduleDirectory()); }

std::filesystem::path presetFile(const std::filesystem::path& folder, std::string_view name)
{
    if (folder.empty() || name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return {};
    return folder / (std::string(name) + ".tvk");
}

} // namespace torvik::frei0r
