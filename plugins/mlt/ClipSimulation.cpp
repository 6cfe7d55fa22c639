#include "ClipSimulation.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace torvik::mlt {

namespace {

// Frames drawn on the way to another that are kept for a late request: as
// many as frames rendering hosts hand out of order at once.
constexpr std::size_t keptDrawnFrames = 4;

} // namespace

ClipSimulation::ClipSimulation() : path(std::make_unique<ExecutePath>()) {}

void ClipSimulation::setStateInterval(int frames) { stateInterval = std::max(frames, 1); }

void ClipSimulation::setStateMemory(std::size_t bytes)
{
    stateMemory = bytes;
    while (stateBytes > stateMemory && !states.empty()) {
        auto oldest = std::min_element(states.begin(), states.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        stateBytes -= oldest->second.snapshot.bytes();
        states.erase(oldest);
    }
}

void ClipSimulation::forgetStates()
{
    states.clear();
    stateBytes = 0;
    drawn.clear();
    next = -1;
}

void ClipSimulation::forgetFrames() { drawn.clear(); }

SimulationStatistics ClipSimulation::statistics() const
{
    SimulationStatistics result = counts;
    result.stateBytes = std::int64_t(stateBytes);
    result.statesKept = std::int64_t(states.size());
    return result;
}

void ClipSimulation::startOver(int newWidth, int newHeight)
{
    forgetStates();
    width = newWidth;
    height = newHeight;
    record = std::make_unique<OwningFrameRecord>(width, height);
    // Frames are numbered within the clip, whose end a filter is not bound
    // by: no frame number is too large.
    record->record.frameCount = std::numeric_limits<std::int32_t>::max();
}

FrameOutcome ClipSimulation::render(std::int32_t frame, int frameWidth, int frameHeight,
                                    std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                                    const ClipAccess& access)
{
    if (!isRenderableSize(frameWidth, frameHeight) || source.size() < frameBytes(frameWidth, frameHeight) ||
        destination.size() < frameBytes(frameWidth, frameHeight) || frame < 0) {
        std::copy_n(source.begin(), std::min(source.size(), destination.size()), destination.begin());
        return FrameOutcome::declined;
    }
    if (record == nullptr || frameWidth != width || frameHeight != height)
        startOver(frameWidth, frameHeight);
    runUpIncomplete = false;
    if (frame != next && takeDrawn(frame, source, destination))
        return FrameOutcome::rendered;
    if (frame != next)
        reach(frame, access);

    std::copy_n(source.begin(), record->source.size(), record->source.begin());
    const FrameOutcome outcome = renderRecord(frame, access);
    std::copy(record->destination.begin(), record->destination.end(), destination.begin());
    return outcome;
}

void ClipSimulation::reach(std::int32_t frame, const ClipAccess& access)
{
    // The running simulation when it is behind the frame, unless a saved
    // state is nearer.
    std::int32_t from = next >= 0 && next <= frame ? next : -1;
    auto saved = states.upper_bound(frame);
    if (saved != states.begin() && std::prev(saved)->first > from) {
        --saved;
        try {
            path->restore(saved->second.snapshot);
            saved->second.lastUse = ++uses;
            from = saved->first;
            ++counts.statesRestored;
        } catch (const std::bad_alloc&) {
            from = -1;
        }
    }
    if (from < 0) {
        // Cold: the fire starts at the clip's first frame, as on a straight
        // render.
        path = std::make_unique<ExecutePath>();
        from = 0;
        if (frame > 0)
            ++counts.coldStarts;
    }
    for (std::int32_t on = from; on < frame; ++on) {
        if (!access.sourceAt || !access.sourceAt(on, record->source)) {
            // Without every source before it the frame cannot be the one a
            // straight render gives; the fire starts anew on it, as it does
            // for a host that cannot say which frame it shows.
            runUpIncomplete = true;
            unreadable = on;
            path = std::make_unique<ExecutePath>();
            next = -1;
            return;
        }
        // Only the last few frames before the one asked for are drawn, for
        // the threads that may ask for them next.
        const bool kept = frame - on <= std::int32_t(keptDrawnFrames);
        renderRecord(on, access, kept ? FrameDrawing::composed : FrameDrawing::simulationOnly);
        ++counts.framesCaughtUp;
        if (kept)
            keepDrawn(on);
    }
}

FrameOutcome ClipSimulation::renderRecord(std::int32_t frame, const ClipAccess& access, FrameDrawing drawing)
{
    OwningFrameRecord& frameRecord = *record;
    frameRecord.record.frameIndex = frame;
    frameRecord.useSettings(access.trackAt(frame));
    const bool drawn = drawing == FrameDrawing::composed;
    if (drawn)
        std::copy(frameRecord.source.begin(), frameRecord.source.end(), frameRecord.destination.begin());
    FrameOutcome outcome = FrameOutcome::outOfMemory;
    try {
        outcome = path->renderFrame(frameRecord.record, drawing);
    } catch (...) {
    }
    if (outcome != FrameOutcome::rendered && drawn)
        std::copy(frameRecord.source.begin(), frameRecord.source.end(), frameRecord.destination.begin());
    ++counts.framesRendered;
    next = frame < std::numeric_limits<std::int32_t>::max() ? frame + 1 : -1;
    if (next > 0 && next % stateInterval == 0)
        keepState(next);
    return outcome;
}

void ClipSimulation::keepState(std::int32_t frame)
{
    if (states.contains(frame) || stateMemory == 0)
        return;
    try {
        SavedState saved{path->snapshot(), ++uses};
        const std::size_t bytes = saved.snapshot.bytes();
        if (bytes > stateMemory)
            return;
        // The states used longest ago make room.
        while (stateBytes + bytes > stateMemory && !states.empty()) {
            auto oldest = std::min_element(states.begin(), states.end(), [](const auto& a, const auto& b) {
                return a.second.lastUse < b.second.lastUse;
            });
            stateBytes -= oldest->second.snapshot.bytes();
            states.erase(oldest);
        }
        states.emplace(frame, std::move(saved));
        stateBytes += bytes;
    } catch (const std::bad_alloc&) {
        // A state is a saving, never a need.
    }
}

void ClipSimulation::keepDrawn(std::int32_t frame)
{
    try {
        if (drawn.size() >= keptDrawnFrames)
            drawn.erase(drawn.begin());
        drawn.push_back({frame, record->source, record->destination});
    } catch (const std::bad_alloc&) {
        drawn.clear();
    }
}

bool ClipSimulation::takeDrawn(std::int32_t frame, std::span<const std::uint8_t> source,
                               std::span<std::uint8_t> destination)
{
    // Only the frame drawn from these very source bytes: a host that shows
    // another picture there gets it rendered.
    const auto found = std::find_if(drawn.begin(), drawn.end(), [&](const DrawnFrame& kept) {
        return kept.frame == frame && kept.source.size() <= source.size() &&
               std::equal(kept.source.begin(), kept.source.end(), source.begin());
    });
    if (found == drawn.end())
        return false;
    std::copy(found->destination.begin(), found->destination.end(), destination.begin());
    drawn.erase(found);
    return true;
}

} // namespace torvik::mlt
