#pragma once

// One render: source frames in, through the filter module, over a
// backdrop, out to a file. Decoding, rendering and encoding run on three
// threads joined by short queues, so the render stage is not kept waiting.

#include "Compositing.h"
#include "Frame.h"
#include "OutputTarget.h"

#include "effect/KeyTrack.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace torvik::cli {

// The frames to render, delivered in order; nothing once they run out.
struct Clip {
    int width = 0;
    int height = 0;
    AVRational frameRate{25, 1};
    std::int64_t frames = 0;
    std::function<std::optional<Frame>()> next;
};

struct RenderJob {
    Clip clip;
    // What the settings handle holds, and the record's frameCount.
    KeyTrack track{};
    std::int32_t frameCount = 0;
    Backdrop backdrop;
    OutputTarget target;
    std::filesystem::path module;
    bool overwrite = false;
    bool quiet = false;
    // Report how the wall time divides between the stages.
    bool timing = false;
};

// Render the job; throws Failure (nothing left behind) on any error or
// interruption.
void runRenderJob(RenderJob& job);

// Ask a running render to stop, from a signal handler.
void requestStop();

} // namespace torvik::cli
