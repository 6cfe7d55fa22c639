#pragma once

// The command line as a host of the filter module: it loads
// Fl-KORTorvik.prm, keeps the clip's settings handle, and renders every
// frame through xFilter with a host frame record, as any host does.

#include "Frame.h"

#include "effect/KeyTrack.h"
#include "host/HostServices.h"
#include "host/ModuleLoader.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace torvik::cli {

// The module file: the given path, else Fl-KORTorvik.prm beside the running
// program (as the build lays them out) or in the folder where an
// installation puts it.
std::filesystem::path findModule(const std::optional<std::filesystem::path>& given);

class ModuleHost {
  public:
    // The settings handle holds the track, or is null until the settings
    // dialog makes one; frameCount is the record's. renderOptions are the
    // render option bits (HostServices.h) the module is told on every frame.
    ModuleHost(const std::filesystem::path& module, const std::optional<KeyTrack>& track, std::int32_t frameCount,
               std::uint32_t renderOptions = 0);
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Render frame frameIndex of the clip from source into destination,
    // which must both have the frame's size. Throws Failure when the module
    // says it could not render the frame.
    void render(std::int32_t frameIndex, Frame& source, Frame& destination);

    // Open the settings dialog on the clip, with source frames delivered by
    // getSourceFrame(data), and wait until it is closed. The dialog's end
    // code: 0 for OK, 1 for Cancel, -1 when it could not be shown.
    int setup(GetSourceFrame getSourceFrame, void* data);

    // What the settings handle holds, if there is one.
    std::optional<KeyTrack> settings() const;

  private:
    static std::uint8_t** newHandle(void* context, std::int32_t size);
    static void setupEnded(void* context, std::int32_t endCode);
    static void frameEnded(void* context, std::int32_t outcome);
    static std::uint32_t renderOptions(void* context);

    LoadedModule module_;
    HostServices services_{};
    int endCode_ = -1;
    // How the last execute call ended, as the module told it; a module that
    // never tells leaves it at -1.
    std::int32_t frameOutcome_ = -1;
    std::vector<std::uint8_t> settings_;
    std::uint8_t* settingsMaster_ = nullptr;
    std::int32_t frameCount_;
    std::uint32_t renderOptions_;
};

} // namespace torvik::cli
