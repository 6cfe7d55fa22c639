#include "host/ExecutePath.h"

#include "renderer/FrameLayout.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <span>

namespace torvik {

int fieldFactorOf(std::int16_t fieldFlags)
{
    return (fieldFlags & fieldBits) != 0 && (fieldFlags & fieldsOff) == 0 ? 2 : 1;
}

bool isRenderableSize(std::int64_t width, std::int64_t height)
{
    // The renderer addresses planes of (width + 4) × (height + 5) cells and
    // frames of 4 bytes a pixel with int offsets; the largest of them must
    // fit.
    constexpr std::int64_t limit = std::numeric_limits<int>::max();
    if (width <= 0 || height <= 0 || width > limit || height > limit)
        return false;
    return width + 4 <= limit / 4 / (height + 5);
}

FramePlan ExecutePath::prepare(const HostFrameRecord& record)
{
    FramePlan plan;
    plan.fieldFactor = fieldFactorOf(record.fieldFlags);

    // A frame we cannot draw into changes nothing: no parameters, no
    // restart, no planes.
    const PixelMap* destination = record.destinationMap != nullptr ? *record.destinationMap : nullptr;
    const PixelMap* source = record.sourceMap != nullptr ? *record.sourceMap : nullptr;
    if (destination == nullptr || source == nullptr || destination->pixels == nullptr || source->pixels == nullptr)
        return plan;
    const std::int64_t width = std::int64_t(destination->right) - destination->left;
    const std::int64_t height = (std::int64_t(destination->bottom) - destination->top) * plan.fieldFactor;
    if (!isRenderableSize(width, height))
        return plan;
    // The source's own bounds say how much memory it holds: its rows are its
    // own width apart (row spacings are not consulted), with twice the rows
    // for fields, as the destination. A bound pair that cannot describe
    // memory at all is declined.
    const std::int64_t sourceWidth = std::int64_t(source->right) - source->left;
    const std::int64_t sourceHeight = (std::int64_t(source->bottom) - source->top) * plan.fieldFactor;
    constexpr std::int64_t largestBlock = std::numeric_limits<std::ptrdiff_t>::max() / 4;
    if (sourceWidth > 0 && sourceHeight > 0 && sourceHeight > largestBlock / sourceWidth)
        return plan;
    plan.width = int(width);
    plan.height = int(height);
    // A frame stored top-down is handed to the renderer from its first byte,
    // its top row.
    const bool topDown = destination->rowBytes < 0;
    plan.rowStride = topDown ? -plan.width : plan.width;
    plan.destination = topDown ? destination->pixels - std::size_t(plan.height - 1) * std::size_t(plan.width) * 4
                               : destination->pixels;
    const bool sourceTopDown = source->rowBytes < 0;
    plan.source =
        sourceTopDown && sourceHeight > 0
            ? source->pixels - std::size_t(sourceHeight - 1) * std::size_t(std::max<std::int64_t>(sourceWidth, 0)) * 4
            : source->pixels;

    // The dialog's preview puts its positive frame in the track so that every
    // frame shows the parameters it edits; a closed dialog leaves it negated
    // and the host's frame counts. Without settings the host's frame still
    // decides whether the simulation starts over at frame 0.
    const std::uint8_t* settings = record.settingsHandle != nullptr ? *record.settingsHandle : nullptr;
    std::int32_t frame = record.frameIndex;
    if (settings != nullptr) {
        loadTrack(std::span<const std::uint8_t, KeyTrack::size>(settings, KeyTrack::size), state.executeTrack);
        if (state.executeTrack.dialogFrame() > 0)
            frame = state.executeTrack.dialogFrame();
    }
    frame = std::max(std::min(frame, record.frameCount), 0);
    if (plan.fieldFactor == 2)
        frame >>= 1;
    plan.frame = frame;
    if (settings != nullptr)
        evaluateAt(frame, state.executeTrack, plan.parameters);
    else
        resetToDefaults(plan.parameters);

    runRestartTests(plan.parameters);

    if (plan.width != state.lastWidth || plan.height != state.lastHeight || frame == 0) {
        renderer.buffers.reseedPending = true;
        plan.planesRemade = remakePlanes(plan.width, plan.height);
        if (!plan.planesRemade) {
            plan.outcome = FrameOutcome::outOfMemory;
            return plan;
        }
    }
    if (!renderer.buffers.fit(plan.width, plan.height))
        return plan;
    if ((sourceWidth != width || sourceHeight != height || sourceTopDown != topDown) &&
        !fitSource(*source, sourceWidth, sourceHeight, plan)) {
        plan.outcome = FrameOutcome::outOfMemory;
        return plan;
    }
    plan.render = true;
    plan.outcome = FrameOutcome::rendered;
    return plan;
}

bool ExecutePath::fitSource(const PixelMap& source, std::int64_t sourceWidth, std::int64_t sourceHeight,
                            FramePlan& plan)
{
    try {
        fittedSource.assign(std::size_t(plan.width) * std::size_t(plan.height) * 4, 0);
    } catch (const std::bad_alloc&) {
        fittedSource = {};
        return false;
    }
    // Both maps share row 0, the bottom of the picture, wherever each keeps
    // it.
    const std::size_t columns = std::size_t(std::clamp<std::int64_t>(sourceWidth, 0, plan.width));
    const std::int64_t rows = columns > 0 ? std::clamp<std::int64_t>(sourceHeight, 0, plan.height) : 0;
    const std::ptrdiff_t sourceRowBytes = std::ptrdiff_t(sourceWidth) * 4 * (source.rowBytes < 0 ? -1 : 1);
    for (std::int64_t y = 0; y < rows; ++y)
        std::memcpy(&fittedSource[rowOffset(int(y), plan.height, plan.rowStride)],
                    source.pixels + std::ptrdiff_t(y) * sourceRowBytes, columns * 4);
    plan.source = fittedSource.data();
    return true;
}

std::int32_t ExecutePath::execute(const HostFrameRecord& record)
{
    renderFrame(record);
    return 0;
}

FrameOutcome ExecutePath::renderFrame(const HostFrameRecord& record, FrameDrawing drawing)
{
    const FramePlan plan = prepare(record);
    if (plan.render)
        renderer.renderFrame(plan.parameters, plan.width, plan.height, plan.destination, plan.source, plan.rowStride,
                             drawing);
    return plan.outcome;
}

bool ExecutePath::executeTrackFrame(const KeyTrack& track, std::int32_t frame, int width, int height,
                                    std::uint8_t* destination, const std::uint8_t* source)
{
    if (destination == nullptr || source == nullptr || !isRenderableSize(width, height))
        return false;
    if ((width != state.lastWidth || height != state.lastHeight) && !remakePlanes(width, height))
        return false;
    FilterParameters parameters;
    evaluateAt(frame, track, parameters);
    runRestartTests(parameters);
    if (!renderer.buffers.fit(width, height))
        return false;
    renderer.renderFrame(parameters, width, height, destination, source, width);
    return true;
}

PathSnapshot ExecutePath::snapshot() const { return {.setup = state, .simulation = renderer.saveState()}; }

void ExecutePath::restore(const PathSnapshot& snapshot)
{
    try {
        renderer.restoreState(snapshot.simulation);
    } catch (const std::bad_alloc&) {
        state.lastWidth = 0;
        state.lastHeight = 0;
        throw;
    }
    state = snapshot.setup;
}

void ExecutePath::runRestartTests(const FilterParameters& parameters)
{
    bool restart = false;
    if (parameters.maskType != state.lastMaskType) {
        state.lastMaskType = parameters.maskType;
        restart = true;
    }
    if (parameters.useTransition != state.lastUseTransition || parameters.useTransition != 0) {
        state.lastUseTransition = parameters.useTransition;
        restart = true;
    }
    if (parameters.effectType != state.lastEffectType) {
        state.lastEffectType = parameters.effectType;
        restart = true;
    }
    if (parameters.phase != state.lastPhase) {
        state.lastPhase = parameters.phase;
        restart = true;
    }
    if (restart)
        renderer.buffers.reseedPending = true;
}

bool ExecutePath::remakePlanes(int width, int height)
{
    state.lastWidth = width;
    state.lastHeight = height;
    if (renderer.buffers.reallocate(width, height))
        return true;
    state.lastWidth = 0;
    state.lastHeight = 0;
    return false;
}

} // namespace torvik
