#pragma once

// The filter module's simulations, one per clip. Every frame continues the
// simulation of the frame before it, so two clips rendered side by side,
// from one thread or from two, must not share one. A clip is known by its
// settings handle, the block the host keeps with it; the records of a host
// without settings share one simulation among them. A host that renders one
// clip therefore sees a single simulation, as when the module kept just one.

#include "host/ExecutePath.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace torvik {

// One clip's simulation, which renders one call at a time. The lock is
// recursive because the settings dialog holds it for its whole setup call
// and renders its preview through it on the same thread.
struct ClipRenderer {
    std::recursive_mutex busy;
    ExecutePath executePath;
};

class ClipRenderers {
  public:
    // Each renderer holds planes of its clip's size and, once it has run on
    // two lanes, a helper thread, so only the clips rendered last keep
    // theirs.
    static constexpr std::size_t mostClips = 8;

    // The renderer of the clip with this settings handle, or of the records
    // without one (null). A clip that has none, or whose renderer went to
    // clips rendered since, gets a new one: its simulation starts over. A
    // renderer given up while a call still renders on it lives until that
    // call lets it go.
    std::shared_ptr<ClipRenderer> of(const void* clip);

    // From now on the clip to renders on the renderer of the clip from, as
    // when the settings dialog made the settings handle of a clip that had
    // none: the host's frames continue the simulation its preview ran.
    void share(const void* from, const void* to);

    // How many clips are known.
    std::size_t size() const;

  private:
    struct Entry {
        const void* clip = nullptr;
        std::shared_ptr<ClipRenderer> renderer;
        std::uint64_t lastUse = 0;
    };
    // Hands out a free place for clip, dropping the least recently used
    // clip into given up when all are taken.
    Entry& place(const void* clip, std::shared_ptr<ClipRenderer>& givenUp);

    mutable std::mutex mutex;
    std::vector<Entry> entries;
    std::uint64_t uses = 0;
};

} // namespace torvik
