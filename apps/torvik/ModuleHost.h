#pragma once

// The command line as a host of the filter module: it loads
// Fl-KORTorvik.prm, keeps the clip's settings handle, and renders every
// frame through xFilter with a host frame record, as any host does.

#include "Frame.h"

#include "effect/KeyTrack.h"
#include "host/ModuleLoader.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace torvik::cli {

// The module file: the given path, else Fl-KORTorvik.prm beside the running
// program or in ../lib/torvik from it (where an installation puts it).
std::filesystem::path findModule(const std::optional<std::filesystem::path>& given);

class ModuleHost {
  public:
    // The settings handle holds the track; frameCount is the record's.
    ModuleHost(const std::filesystem::path& module, const KeyTrack& track, std::int32_t frameCount);
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Render frame frameIndex of the clip from source into destination,
    // which must both have the frame's size.
    void render(std::int32_t frameIndex, Frame& source, Frame& destination);

  private:
    LoadedModule module_;
    std::vector<std::uint8_t> settings_;
    std::uint8_t* settingsMaster_ = nullptr;
    std::int32_t frameCount_;
};

} // namespace torvik::cli
