#pragma once

// One render: source frames in, through the filter module, over a
// backdrop, out to a file. Decoding, rendering and encoding run on three
// threads joined by short queues, so the render stage is not kept waiting.

#include "Compositing.h"
#include "Frame.h"
#include "Interruption.h"
#include "MediaInput.h"
#include "MediaOutput.h"
#include "OutputTarget.h"
#include "Progress.h"

#include "effect/KeyTrack.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace torvik::cli {

// The frames to render, delivered in order; nothing once they run out.
struct Clip {
    int width = 0;
    int height = 0;
    AVRational frameRate{25, 1};
    std::int64_t frames = 0;
    std::function<std::optional<Frame>()> next;
    // The file the frames come from, if any: its damage is reported, and
    // its pixel shape, colour and numbering are kept.
    std::shared_ptr<MediaInput> input;
    AVRational sampleAspect{1, 1};
    ColourProperties colour;
    std::int64_t firstNumber = 0;
    // The frames carry their times on the file's clock, in this time base,
    // and are written at them; unset (0/1): one frame of the rate each.
    AVRational timeBase{0, 1};
    // Frames delivered first that are rendered but not written, so that the
    // first frame written shows the fire those before it led to; and the
    // effect's number of the first frame delivered.
    std::int64_t runUp = 0;
    std::int64_t firstIndex = 0;
    // Bits a channel of its pictures; above 8 the frames may carry them at
    // 16 bits (Frame::deep).
    int depth = 8;
};

struct RenderJob {
    Clip clip;
    // What the settings handle holds, and the record's frameCount.
    KeyTrack track{};
    std::int32_t frameCount = 0;
    // What the fire is laid over; unset: the source for outputs without
    // alpha, nothing (the flame layer) for the others.
    std::optional<Backdrop> backdrop;
    // Flames are born from this clip's alpha, or its brightness, in place of
    // the source's.
    std::optional<std::filesystem::path> matte;
    // The fire moves with a moving subject: tongues whose birth place has
    // left the mask are born again on it.
    bool followSubject = false;
    OutputTarget target;
    OutputOptions output;
    std::filesystem::path module;
    // What the frames are called in messages: the input's name.
    std::string inputName;
    std::int64_t maxPixels = defaultMaxPixels;
    // Draw the fire in square pixels on a picture whose pixels are not: the
    // module renders at the display width, its layer is scaled back.
    bool squarePixels = false;
    // Frames that could not be decoded are reported, and fail the render
    // unless this is set.
    bool ignoreErrors = false;
    // No summary.
    bool quiet = false;
    ProgressStyle progress = ProgressStyle::line;
    // Report how the wall time divides between the stages.
    bool timing = false;
};

// Render the job; throws Failure (nothing left behind) on any error or
// interruption.
void runRenderJob(RenderJob& job);

// "1 frame", "2 frames".
std::string counted(std::int64_t count, const char* singular, const char* plural);

} // namespace torvik::cli
