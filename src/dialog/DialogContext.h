#pragma once

// What the settings dialog needs from the module that opens it: the
// module's own execute path (the preview renders through exactly the code
// that renders the host's frames), the host's library calls, and the folder
// that holds the module's help, sound and presets.

#include "host/HostRecords.h"
#include "host/HostServices.h"

#include <filesystem>
#include <functional>

namespace torvik {

class ExecutePath;

struct DialogContext {
    // xFilter with the execute selector, for a record handle.
    std::function<void(HostFrameRecord** record)> execute;
    HostLibrary* host = nullptr;
    std::filesystem::path moduleDirectory;
    // The same execute path, reached directly by the Open dialog's preview
    // (which renders a track of its own, not the host's) and by the About
    // box (which draws from its renderer's generator). Null: they use one of
    // their own.
    ExecutePath* executePath = nullptr;
};

} // namespace torvik
