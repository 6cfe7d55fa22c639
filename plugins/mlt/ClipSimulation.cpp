#include "ClipSimulation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace torvik::mlt {

namespace {

// Frames drawn on the way to another that are kept for a late request: as
// many as frames rendering hosts hand out of order at once.
constexpr std::size_t keptDrawnFrames = 4;

SharedFrame heapFrame(std::size_t bytes) { return std::make_shared_for_overwrite<std::uint8_t[]>(bytes); }

} // namespace

std::uint64_t fingerprintOf(std::span<const std::uint8_t> bytes)
{
    // Four independent lanes keep the multiplier busy while the bytes stream
    // in; each step is a bijection of the lane, so that a word that differs
    // changes it.
    constexpr std::uint64_t prime = 0x9E3779B185EBCA87ULL;
    std::array<std::uint64_t, 4> lanes{0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                                       0x082EFA98EC4E6C89ULL};
    const auto step = [](std::uint64_t lane, std::uint64_t word) { return std::rotl((lane ^ word) * prime, 31); };
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32)
        for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at + lane * 8, 8);
            lanes[lane] = step(lanes[lane], word);
        }
    for (std::size_t lane = 0; at < bytes.size(); ++lane, at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, std::min<std::size_t>(8, bytes.size() - at));
        lanes[lane] = step(lanes[lane], word);
    }
    std::uint64_t mixed = bytes.size();
    for (const std::uint64_t lane : lanes) {
        mixed = step(mixed, lane);
        mixed ^= mixed >> 29;
    }
    return mixed;
}

// Room for the kept frames is made once, so that keeping one never fails
// half-way.
ClipSimulation::ClipSimulation() : allocate(heapFrame), path(makePath()) { drawn.reserve(keptDrawnFrames); }

void ClipSimulation::allocateFramesWith(FrameAllocator allocator)
{
    allocate = allocator ? std::move(allocator) : FrameAllocator(heapFrame);
    spare.reset();
}

void ClipSimulation::setStateInterval(int frames) { stateInterval = std::max(frames, 1); }

void ClipSimulation::setStateMemory(std::size_t bytes)
{
    stateMemory = bytes;
    fitMemory();
}

void ClipSimulation::setRunUpBytes(std::size_t bytes)
{
    runUpBytes = bytes;
    fitMemory();
}

void ClipSimulation::fitMemory()
{
    makeRoom(0);
    while (stateBytes + drawnBytes() + runUpBytes > stateMemory && !drawn.empty())
        drawn.erase(drawn.begin());
}

std::size_t ClipSimulation::drawnBytes() const { return drawn.size() * frameBytes(width, height); }

bool ClipSimulation::makeRoom(std::size_t bytes)
{
    // The states used longest ago make room.
    const auto used = [&] { return stateBytes + drawnBytes() + runUpBytes; };
    while (used() + bytes > stateMemory && !states.empty()) {
        auto oldest = std::min_element(states.begin(), states.end(), [](const auto& a, const auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        stateBytes -= oldest->second.snapshot.bytes();
        states.erase(oldest);
    }
    return used() + bytes <= stateMemory;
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
    result.runUpBytes = std::int64_t(runUpBytes);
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

void ClipSimulation::startOver(int newWidth, int newHeight)
{
    forgetStates();
    spare.reset();
    width = newWidth;
    height = newHeight;
    // The record's own source is made for the first run-up: a straight
    // render reads the host's frames where they are.
    record = std::make_unique<OwningFrameRecord>(0, 0);
    // Frames are numbered within the clip, whose end a filter is not bound
    // by: no frame number is too large.
    record->record.frameCount = std::numeric_limits<std::int32_t>::max();
}

SharedFrame ClipSimulation::blankFrame()
{
    if (spare != nullptr) {
        // The host may have dropped its last hold on another thread: what it
        // did with the frame is done before it is drawn on again.
        if (spare.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return std::move(spare);
        }
        spare.reset();
    }
    try {
        return allocate(frameBytes(width, height));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

ClipSimulation::Rendered ClipSimulation::render(std::int32_t frame, int frameWidth, int frameHeight,
                                                std::span<const std::uint8_t> source, const ClipAccess& access)
{
    if (!isRenderableSize(frameWidth, frameHeight) || source.size() < frameBytes(frameWidth, frameHeight) || frame < 0)
        return {};
    if (record == nullptr || frameWidth != width || frameHeight != height)
        startOver(frameWidth, frameHeight);
    source = source.first(frameBytes(width, height));
    runUpIncomplete = false;
    // What tells the frame's source from another once it is gone.
    const std::uint64_t fingerprint = fingerprintOf(source);
    if (frame != next) {
        if (const DrawnFrame* kept = findDrawn(frame, fingerprint))
            return {FrameOutcome::rendered, kept->picture};
        reach(frame, access);
    }
    SharedFrame picture = blankFrame();
    if (picture == nullptr)
        return {FrameOutcome::outOfMemory, {}};
    const FrameOutcome outcome = renderRecord(frame, access, source.data(), picture.get());
    if (outcome != FrameOutcome::rendered) {
        spare = std::move(picture);
        return {outcome, {}};
    }
    // Hosts ask for a frame again (a paused monitor redrawn, the last frame
    // repeated at the end of a clip), which would otherwise be a jump back.
    keepDrawn(frame, fingerprint, picture);
    return {outcome, std::move(picture)};
}

FrameOutcome ClipSimulation::render(std::int32_t frame, int frameWidth, int frameHeight,
                                    std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                                    const ClipAccess& access)
{
    const std::size_t bytes =
        isRenderableSize(frameWidth, frameHeight) ? frameBytes(frameWidth, frameHeight) : std::size_t(0);
    Rendered rendered;
    if (bytes > 0 && destination.size() >= bytes)
        rendered = render(frame, frameWidth, frameHeight, source, access);
    if (rendered.picture != nullptr)
        std::copy_n(rendered.picture.get(), bytes, destination.begin());
    else
        std::copy_n(source.begin(), std::min(source.size(), destination.size()), destination.begin());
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
    std::vector<std::uint8_t>& source = record->source;
    for (std::int32_t on = from; on < frame; ++on) {
        SharedFrame picture;
        try {
            source.resize(frameBytes(width, height));
            picture = blankFrame();
        } catch (const std::bad_alloc&) {
        }
        if (picture == nullptr || !access.sourceAt || !access.sourceAt(on, source)) {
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
        renderRecord(on, access, source.data(), picture.get(),
                     kept ? FrameDrawing::composed : FrameDrawing::simulationOnly);
        ++counts.framesCaughtUp;
        if (kept)
            keepDrawn(on, fingerprintOf(source), std::move(picture));
        else
            spare = std::move(picture);
    }
}

FrameOutcome ClipSimulation::renderRecord(std::int32_t frame, const ClipAccess& access, const std::uint8_t* source,
                                          std::uint8_t* picture, FrameDrawing drawing)
{
    OwningFrameRecord& frameRecord = *record;
    frameRecord.record.frameIndex = frame;
    frameRecord.useSettings(access.trackAt(frame));
    path->renderer.overSource = topDownRgba && access.overSourceAt && access.overSourceAt(frame);
    const std::size_t bytes = frameBytes(width, height);
    const bool drawn = drawing == FrameDrawing::composed;
    // Top-down frames are drawn whole, as the frei0r plug-in's are; the
    // renderer's own layout starts from the source.
    if (topDownRgba) {
        frameRecord.setTopDownFrames(width, height, source, picture);
    } else {
        frameRecord.setSource(width, height, const_cast<std::uint8_t*>(source));
        frameRecord.setDestination(width, height, picture);
        if (drawn)
            std::copy_n(source, bytes, picture);
    }
    FrameOutcome outcome = FrameOutcome::outOfMemory;
    try {
        outcome = path->renderFrame(frameRecord.record, drawing);
    } catch (...) {
    }
    if (outcome != FrameOutcome::rendered && drawn)
        std::copy_n(source, bytes, picture);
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

void ClipSimulation::keepDrawn(std::int32_t frame, std::uint64_t source, SharedFrame picture)
{
    // A frame more takes room from the states; without it, the oldest kept
    // frame makes room, or none is kept. The list never grows past the room
    // reserved for it, so nothing here allocates.
    const bool roomForMore = drawn.size() < keptDrawnFrames && makeRoom(frameBytes(width, height));
    if (!roomForMore && drawn.empty())
        return;
    if (!roomForMore) {
        spare = std::move(drawn.front().picture);
        drawn.erase(drawn.begin());
    }
    drawn.push_back({frame, source, std::move(picture)});
}

const ClipSimulation::DrawnFrame* ClipSimulation::findDrawn(std::int32_t frame, std::uint64_t source)
{
    // Only the frame drawn from these very source bytes: a host that shows
    // another picture there gets it rendered.
    const auto found = std::find_if(drawn.begin(), drawn.end(), [&](const DrawnFrame& kept) {
        return kept.frame == frame && kept.source == source;
    });
    if (found == drawn.end())
        return nullptr;
    // Asked for again, it stays, as the frame kept last.
    std::rotate(found, found + 1, drawn.end());
    return &drawn.back();
}

} // namespace torvik::mlt
