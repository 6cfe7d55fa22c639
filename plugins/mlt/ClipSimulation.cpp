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

// Room for the kept frames is made once, so that keeping one, which moves
// planes into the list, never fails half-way.
ClipSimulation::ClipSimulation() : path(makePath()) { drawn.reserve(keptDrawnFrames); }

void ClipSimulation::setStateInterval(int frames) { stateInterval = std::max(frames, 1); }

void ClipSimulation::setStateMemory(std::size_t bytes)
{
    stateMemory = bytes;
    makeRoom(0);
    while (stateBytes + drawnBytes() > stateMemory && !drawn.empty())
        drawn.erase(drawn.begin());
}

std::size_t ClipSimulation::drawnBytes() const
{
    std::size_t bytes = 0;
    for (const DrawnFrame& kept : drawn)
        bytes += kept.source.size() + kept.destination.size();
    return bytes;
}

bool ClipSimulation::makeRoom(std::size_t bytes)
{
    // The states used longest ago make room.
    while (stateBytes + drawnBytes() + bytes > stateMemory && !states.empty()) {
        auto oldest = std::min_element(states.begin(), states.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        stateBytes -= oldest->second.snapshot.bytes();
        states.erase(oldest);
    }
    return stateBytes + drawnBytes() + bytes <= stateMemory;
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
    result.frameBytes = std::int64_t(drawnBytes());
    result.statesKept = std::int64_t(states.size());
    return result;
}

void ClipSimulation::useTopDownRgba()
{
    topDownRgba = true;
    forgetStates();
    record.reset();
    path = makePath();
}

std::unique_ptr<ExecutePath> ClipSimulation::makePath() const
{
    auto made = std::make_unique<ExecutePath>();
    if (topDownRgba)
        made->renderer.channelOrder = ChannelOrder::rgba;
    return made;
}

void ClipSimulation::mapFrames()
{
    if (topDownRgba) {
        record->setTopDownFrames(width, height, record->source.data(), record->destination.data());
    } else {
        record->setSource(width, height, record->source.data());
        record->setDestination(width, height, record->destination.data());
    }
}

void ClipSimulation::startOver(int newWidth, int newHeight)
{
    forgetStates();
    width = newWidth;
    height = newHeight;
    record = std::make_unique<OwningFrameRecord>(width, height);
    mapFrames();
    // Frames are numbered within the clip, whose end a filter is not bound
    // by: no frame number is too large.
    record->record.frameCount = std::numeric_limits<std::int32_t>::max();
}

std::span<std::uint8_t> ClipSimulation::sourceFor(int frameWidth, int frameHeight)
{
    if (!isRenderableSize(frameWidth, frameHeight))
        return {};
    if (record == nullptr || frameWidth != width || frameHeight != height)
        startOver(frameWidth, frameHeight);
    incoming.resize(record->source.size());
    return incoming;
}

ClipSimulation::Rendered ClipSimulation::render(std::int32_t frame, const ClipAccess& access)
{
    if (record == nullptr || incoming.size() != record->source.size() || frame < 0)
        return {FrameOutcome::declined, incoming, incoming};
    runUpIncomplete = false;
    if (frame != next) {
        if (const DrawnFrame* kept = findDrawn(frame))
            return {FrameOutcome::rendered, kept->source, kept->destination};
        reach(frame, access);
    }
    // The record takes the incoming source's place, and the incoming
    // source the record's: no frame is copied.
    std::swap(incoming, record->source);
    mapFrames();
    const FrameOutcome outcome = renderRecord(frame, access);
    if (outcome != FrameOutcome::rendered)
        return {outcome, record->source, record->destination};
    // Hosts ask for a frame again (a paused monitor redrawn, the last frame
    // repeated at the end of a clip), which would otherwise be a jump back.
    keepDrawn(frame);
    if (drawn.empty() || drawn.back().frame != frame)
        return {outcome, record->source, record->destination};
    return {outcome, drawn.back().source, drawn.back().destination};
}

FrameOutcome ClipSimulation::render(std::int32_t frame, int frameWidth, int frameHeight,
                                    std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                                    const ClipAccess& access)
{
    const std::span<std::uint8_t> target = sourceFor(frameWidth, frameHeight);
    if (target.empty() || source.size() < target.size() || destination.size() < target.size()) {
        std::copy_n(source.begin(), std::min(source.size(), destination.size()), destination.begin());
        return FrameOutcome::declined;
    }
    std::copy_n(source.begin(), target.size(), target.begin());
    const Rendered rendered = render(frame, access);
    std::copy(rendered.destination.begin(), rendered.destination.end(), destination.begin());
    return rendered.outcome;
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
        path = makePath();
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
            path = makePath();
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
    path->renderer.overSource = topDownRgba && access.overSourceAt && access.overSourceAt(frame);
    const bool drawn = drawing == FrameDrawing::composed;
    // Top-down frames are drawn whole, as the frei0r plug-in's are; the
    // renderer's own layout starts from the source.
    if (drawn && !topDownRgba)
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
        if (!makeRoom(bytes))
            return;
        states.emplace(frame, std::move(saved));
        stateBytes += bytes;
    } catch (const std::bad_alloc&) {
        // A state is a saving, never a need.
    }
}

void ClipSimulation::keepDrawn(std::int32_t frame)
{
    // The record's planes change places with those of the oldest kept frame
    // (or new ones), so that keeping a frame copies nothing.
    try {
        DrawnFrame kept;
        // A frame more takes room from the states; without it, the oldest
        // kept frame gives its planes, or none is kept.
        const bool roomForMore =
            drawn.size() < keptDrawnFrames && makeRoom(record->source.size() + record->destination.size());
        if (!roomForMore && drawn.empty())
            return;
        if (!roomForMore) {
            kept = std::move(drawn.front());
            drawn.erase(drawn.begin());
        }
        kept.frame = frame;
        kept.source.resize(record->source.size());
        kept.destination.resize(record->destination.size());
        // Nothing below allocates.
        std::swap(kept.source, record->source);
        std::swap(kept.destination, record->destination);
        mapFrames();
        drawn.push_back(std::move(kept));
    } catch (const std::bad_alloc&) {
        drawn.clear();
    }
}

const ClipSimulation::DrawnFrame* ClipSimulation::findDrawn(std::int32_t frame)
{
    // Only the frame drawn from these very source bytes: a host that shows
    // another picture there gets it rendered.
    const auto found = std::find_if(drawn.begin(), drawn.end(), [&](const DrawnFrame& kept) {
        return kept.frame == frame && kept.source == incoming;
    });
    if (found == drawn.end())
        return nullptr;
    // Asked for again, it stays, as the frame kept last.
    std::rotate(found, found + 1, drawn.end());
    return &drawn.back();
}

} // namespace torvik::mlt
