// The filter module Fl-KORTorvik.prm: the entry point xFilter with its
// module-wide state, the host services setter, and the description resources
// by which hosts know the module.

#include "host/DescriptionResources.h"
#include "host/ExecutePath.h"
#include "host/FilterEntry.h"
#include "host/HostServices.h"
#include "host/ModulePath.h"

#include "dialog/RunSettingsDialog.h"

#include <array>
#include <cstdint>

namespace torvik {
namespace {

constexpr std::array<std::uint8_t, 13> titleBytes{0, 0, 'K', 'O', 'R', ' ', 'T', 'o', 'r', 'v', 'i', 'k', 0};
constexpr std::array<std::uint8_t, 4> interfaceVersionBytes{0, 0, 2, 0};
constexpr ResourceView descriptionResources[] = {
    {typeResource, descriptionResourceId, filterModuleType},
    {textResource, descriptionResourceId, titleBytes},
    {versionResource, descriptionResourceId, interfaceVersionBytes},
};

// Kept in a section of its own so that hosts read it from the file without
// loading the module.
[[gnu::section(".torvik_resources"), gnu::used]] constexpr auto resourceSection =
    encodeResources<encodedResourcesSize(descriptionResources)>(descriptionResources);

// Everything the module keeps from load to unload. Calls come one at a time
// on the host's thread, so none of it is guarded.
struct ModuleState {
    ExecutePath executePath;
    HostLibrary host;
};

ModuleState& module()
{
    static ModuleState state;
    return state;
}

} // namespace
} // namespace torvik

extern "C" [[gnu::visibility("default")]] std::int32_t xFilter(std::int16_t selector, torvik::HostFrameRecord** record)
{
    // Nothing is reported to the host, and nothing may escape to it.
    try {
        if (record == nullptr || *record == nullptr)
            return 0;
        torvik::ModuleState& state = torvik::module();
        switch (selector) {
        case torvik::selectorExecute: {
            // A frame cut short by a failure is reported as not rendered; the
            // renderer runs out of memory only where it allocates.
            torvik::FrameOutcome outcome = torvik::FrameOutcome::outOfMemory;
            try {
                outcome = state.executePath.renderFrame(**record);
            } catch (...) {
            }
            state.host.frameEnded(std::int32_t(outcome));
            break;
        }
        case torvik::selectorSetup: {
            // The dialog's preview renders through this very entry point.
            const torvik::DialogContext context{
                [](torvik::HostFrameRecord** frame) { xFilter(torvik::selectorExecute, frame); }, &state.host,
                torvik::moduleDataDirectory(), &state.executePath};
            state.host.setupEnded(torvik::runSettingsDialog(record, context));
            break;
        }
        default:
            break;
        }
    } catch (...) {
    }
    return 0;
}

extern "C" [[gnu::visibility("default")]] void xSetHostServices(const torvik::HostServices* services)
{
    try {
        torvik::module().host.install(services);
    } catch (...) {
    }
}
