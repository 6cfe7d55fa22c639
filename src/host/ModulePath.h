#pragma once

// Where the module's companion files (help, sound, presets) are looked up:
// the directory of the binary that holds this code, with every link
// resolved.

#include <filesystem>

namespace torvik {

// Empty when the binary's file cannot be determined.
std::filesystem::path moduleDirectory();

} // namespace torvik
