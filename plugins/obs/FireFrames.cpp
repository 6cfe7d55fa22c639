#include "FireFrames.h"

#include "host/LayerCompositing.h"

#include <obs.h>

#include <algorithm>
#include <limits>

namespace torvik::obs {

std::span<std::uint8_t> FireFrames::nextPicture(int width, int height)
{
    if (!frame || frame->sourceMap.right != width || frame->sourceMap.bottom != height) {
        frame = std::make_unique<OwningFrameRecord>(width, height);
        // A live source has no length; no frame number is too large.
        frame->record.frameCount = std::numeric_limits<std::int32_t>::max();
        restart();
    }
    return frame->source;
}

std::span<std::uint8_t> FireFrames::render(const FireSettings& settings)
{
    if (!frame)
        return {};
    if (!path)
        path = std::make_unique<ExecutePath>();

    // A file's keys repeat along the loop while the simulation runs on: the
    // frame hands the renderer the values of its place in the loop, keyed at
    // its own number, so that the loop's start does not start the fire over.
    FilterParameters values = settings.values;
    if (settings.fileTrack)
        evaluateAt(frameNumber % std::max(settings.loopFrames, 1), *settings.fileTrack, values);
    frame->record.frameIndex = frameNumber;
    frame->useSettings(makeTrack(values));
    if (frameNumber < std::numeric_limits<std::int32_t>::max())
        ++frameNumber;

    // As the frei0r plug-in renders: into a copy of the source.
    std::copy(frame->source.begin(), frame->source.end(), frame->destination.begin());
    FrameOutcome outcome = FrameOutcome::outOfMemory;
    try {
        outcome = path->renderFrame(frame->record);
    } catch (...) {
    }
    if (outcome != FrameOutcome::rendered) {
        // The picture stays as it came; the log says so once for each run
        // of such frames.
        if (!failureReported)
            blog(LOG_WARNING, "torvik: frame %d (%d x %d) could not be rendered%s; the source is shown",
                 int(frame->record.frameIndex), int(frame->sourceMap.right), int(frame->sourceMap.bottom),
                 outcome == FrameOutcome::outOfMemory ? ": memory ran out" : "");
        failureReported = true;
        return frame->source;
    }
    failureReported = false;
    // Over the kept copy of the source. A transition's output is already the
    // picture, cut along its edge.
    if (settings.overPicture && values.useTransition == 0)
        layOver(frame->destination, frame->source);
    return frame->destination;
}

void FireFrames::restart()
{
    frameNumber = 0;
    path.reset();
}

} // namespace torvik::obs
