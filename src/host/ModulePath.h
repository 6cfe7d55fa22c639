#pragma once

// Where the module's companion files (help, sound, presets) are looked up.
// An installation keeps them apart from the module, in a data folder whose
// place relative to the module's folder the build records; a build, and a
// module copied somewhere with its files, keeps them beside the module.

#include <filesystem>

namespace torvik {

// The directory of the binary that holds this code, with every link
// resolved. Empty when the binary's file cannot be determined.
std::filesystem::path moduleDirectory();

// The folder of the companion files of a module in moduleFolder: the
// installed data folder when there is one, else moduleFolder itself.
std::filesystem::path dataDirectoryFor(const std::filesystem::path& moduleFolder);

// dataDirectoryFor(moduleDirectory()), empty where that is.
std::filesystem::path moduleDataDirectory();

} // namespace torvik
