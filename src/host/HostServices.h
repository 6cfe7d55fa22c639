#pragma once

// The host's library calls: its main window, new memory handles, and the
// call it wants made on a settings handle that the module had to create.
// They cross the module boundary, so the host hands them over as a C struct
// of function pointers with a context pointer (xSetHostServices, see
// FilterEntry.h). HostLibrary is the module's side: it calls what the host
// supplied and stands in with sound defaults for what it did not.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace torvik {

extern "C" {

struct HostServices {
    // sizeof(HostServices) as the host knows it, so that a later, longer
    // struct can tell the calls an older host fills in.
    std::uint32_t structSize;
    // Handed back as the first argument of every call.
    void* context;
    // The host's main window, or null; the module's dialogs are owned by it.
    void* (*hostMainWindow)(void* context);
    // A new handle whose block holds size bytes, or null.
    std::uint8_t** (*hostNewHandle)(void* context, std::int32_t size);
    // Applied once to a settings handle the settings dialog made when the
    // clip had none; its result is not used.
    std::int32_t (*hostAdoptHandle)(void* context, std::uint8_t** handle);

    // Added later; hosts whose structSize ends before it leave it out.
    // Told the settings dialog's end code when a setup call ends: 0 for OK,
    // 1 for Cancel, -1 when no dialog could be shown.
    void (*setupEnded)(void* context, std::int32_t endCode);

    // Added later still. Told after every execute call, the settings
    // dialog's preview frames included, how the frame ended: 0 rendered,
    // 1 declined (nothing to draw into, or a size that cannot be rendered),
    // 2 memory ran out. Only 0 means the destination holds the effect; the
    // entry point itself still answers 0.
    void (*frameEnded)(void* context, std::int32_t outcome);

    // Added in the fourth version. Asked before every execute call: the
    // host's choices for the render that the key track does not hold, as
    // render option bits (renderFollowSubject). Without it nothing is
    // chosen.
    std::uint32_t (*renderOptions)(void* context);
};

// Bits of renderOptions' answer; the others are ignored.
// Tongues whose birth cell has left the mask are born again on it.
constexpr std::uint32_t renderFollowSubject = 1;

// The size of the first version of HostServices, which ended after
// hostAdoptHandle.
constexpr std::uint32_t hostServicesFirstSize = offsetof(HostServices, setupEnded);
// The size of the second version, which ended after setupEnded.
constexpr std::uint32_t hostServicesSecondSize = offsetof(HostServices, frameEnded);
// The size of the third version, which ended after frameEnded.
constexpr std::uint32_t hostServicesThirdSize = offsetof(HostServices, renderOptions);

} // extern "C"

// Safe to use from several threads at once: the host's calls are made
// outside the lock, with the services installed when the call began.
class HostLibrary {
  public:
    HostLibrary() = default;
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    // Use the host's calls from now on; null, or a struct too short to hold
    // the first version's calls, returns to the defaults; the calls of later
    // versions are taken when structSize covers them. The struct is copied; its context must
    // outlive the module's use of it.
    void install(const HostServices* services);

    // Null when the host has no main window to offer.
    void* mainWindow() const;

    // A handle to size zeroed bytes. Without a host call the module makes
    // and owns it; such handles live until the module is unloaded. Null for
    // a negative size or when memory runs out.
    std::uint8_t** newHandle(std::int32_t size);

    void adoptHandle(std::uint8_t** handle) const;

    void setupEnded(std::int32_t endCode) const;

    void frameEnded(std::int32_t outcome) const;

    // The host's render option bits; 0 from a host that does not say.
    std::uint32_t renderOptions() const;

  private:
    HostServices current() const;

    struct OwnedHandle {
        std::unique_ptr<std::uint8_t[]> block;
        std::uint8_t* master = nullptr;
    };

    mutable std::mutex mutex;
    HostServices services{};
    // A list, so that the master pointers, which the handles point at, never
    // move.
    std::list<OwnedHandle> ownedHandles;
};

} // namespace torvik
