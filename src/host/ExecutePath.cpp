#include "host/ExecutePath.h"

#include <algorithm>
#include <limits>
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
    plan.width = int(width);
    plan.height = int(height);
    plan.destination = destination->pixels;
    plan.source = source->pixels;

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
        if (!plan.planesRemade)
            return plan;
    }
    plan.render = renderer.buffers.fit(plan.width, plan.height);
    return plan;
}

std::int32_t ExecutePath::execute(const HostFrameRecord& record)
{
    const FramePlan plan = prepare(record);
    if (plan.render)
        renderer.renderFrame(plan.parameters, plan.width, plan.height, plan.destination, plan.source, plan.width);
    return 0;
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
