// The filter module Fl-KORTorvik.prm: the entry point xFilter with its
// module-wide state, the host services setter, and the description resources
// by which hosts know the module.

#include "host/ClipRenderers.h"
#include "host/DescriptionResources.h"
#include "host/ExecutePath.h"
#include "host/FilterEntry.h"
#include "host/HostServices.h"
#include "host/ModulePath.h"

#include "dialog/RunSettingsDialog.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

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

// Everything the module keeps from load to unload. Hosts may call from
// several threads at once, for one clip or for several.
struct ModuleState {
    ClipRenderers renderers;
    HostLibrary host;
};

ModuleState& module()
{
    static ModuleState state;
    return state;
}

// One execute call on a clip's renderer, told to the host. A frame cut short
// by a failure is reported as not rendered; the renderer runs out of memory
// only where it allocates.
void renderOn(ClipRenderer& renderer, HostFrameRecord** record, const HostLibrary& host)
{
    if (record == nullptr || *record == nullptr)
        return;
    FrameOutcome outcome = FrameOutcome::outOfMemory;
    try {
        const std::lock_guard lock(renderer.busy);
        // The host may choose otherwise from one frame to the next.
        renderer.executePath.renderer.settings.followSubject = (host.renderOptions() & renderFollowSubject) != 0;
        outcome = renderer.executePath.renderFrame(**record);
    } catch (...) {
    }
    host.frameEnded(std::int32_t(outcome));
}

void execute(ModuleState& state, HostFrameRecord** record)
{
    std::shared_ptr<ClipRenderer> renderer;
    try {
        renderer = state.renderers.of((*record)->settingsHandle);
    } catch (...) {
        state.host.frameEnded(std::int32_t(FrameOutcome::outOfMemory));
        return;
    }
    renderOn(*renderer, record, state.host);
}

// The dialog's end code, or -1 when no dialog could be shown.
std::int32_t setup(ModuleState& state, HostFrameRecord** record)
{
    try {
        const void* clip = (*record)->settingsHandle;
        const std::shared_ptr<ClipRenderer> renderer = state.renderers.of(clip);
        std::int32_t endCode = -1;
        {
            // The preview renders through this very renderer, and the Open
            // dialog's preview and the About box draw on it, all on this
            // thread; the clip's frames rendered from other threads wait
            // until the dialog closes.
            const std::lock_guard lock(renderer->busy);
            const DialogContext context{
                [&renderer, &state](HostFrameRecord** frame) { renderOn(*renderer, frame, state.host); }, &state.host,
                moduleDataDirectory(), &renderer->executePath};
            endCode = runSettingsDialog(record, context);
        }
        // A settings handle the dialog made for a clip that had none belongs
        // to the simulation its preview ran.
        if (*record != nullptr && (*record)->settingsHandle != nullptr && (*record)->settingsHandle != clip)
            state.renderers.share(clip, (*record)->settingsHandle);
        return endCode;
    } catch (...) {
        return -1;
    }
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
        case torvik::selectorExecute:
            torvik::execute(state, record);
            break;
        case torvik::selectorSetup:
            state.host.setupEnded(torvik::setup(state, record));
            break;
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
