#pragma once

// `torvik info` and `torvik key`: parameter files read and edited without
// the settings dialog, key by key as the dialog edits them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace torvik::cli {

void printParameterFile(const std::filesystem::path& file, bool json);

struct KeyEdit {
    std::filesystem::path file;
    std::int32_t frame = 0;
    std::optional<std::int32_t> frameCount;
    std::optional<std::int32_t> remove;
    std::vector<std::string> assignments;
};

// New files start with one key at frame 0 holding the defaults, for a clip
// of this many frames unless told otherwise.
inline constexpr std::int32_t newFileFrameCount = 100;

void editParameterFile(const KeyEdit& edit);

} // namespace torvik::cli
