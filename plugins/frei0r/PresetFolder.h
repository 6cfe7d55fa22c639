#pragma once

// Where the plug-in finds the presets of the "Velmora" folder. An
// installation keeps them in the data folder, whose place relative to the
// plug-in's folder the build records; a build keeps them in bin/, which the
// build records the way to as well.

#include <filesystem>
#include <string_view>

namespace torvik::frei0r {

// The presets folder for a plug-in in pluginFolder: the installed one when
// there is one, else the build's; empty when neither is a folder.
std::filesystem::path presetFolderFor(const std::filesystem::path& pluginFolder);

// presetFolderFor the folder of the loaded plug-in.
std::filesystem::path presetFolder();

// The file of the preset called name in folder; empty for a name that
// cannot be a preset's (empty, or naming a path rather than a file).
std::filesystem::path presetFile(const std::filesystem::path& folder, std::string_view name);

} // namespace torvik::frei0r
