#pragma once

// `torvik edit`: the host side of the setup call. The settings dialog opens
// on a clip, with its frames in the preview; OK stores the settings in the
// parameter file, Cancel leaves it as it was.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace torvik::cli {

struct EditRequest {
    std::filesystem::path input;
    std::optional<std::filesystem::path> params;
    std::optional<std::int64_t> frameCount;
    std::optional<std::filesystem::path> module;
    bool quiet = false;
};

// Whether this process can show a window: a display to talk to, or a Qt
// platform chosen by the environment.
bool hasDisplay();

void edit(const EditRequest& request);

} // namespace torvik::cli
