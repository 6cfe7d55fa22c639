#pragma once

// One clip's fire, exact at any frame however it is reached. Each frame's
// fire grows out of the previous one, so a frame that does not follow the
// last one rendered is reached by going back to the nearest saved state at
// or before it (or to the clip's start) and simulating forward over the
// clip's own source frames, which the host reads for us. States are saved
// every few frames as the clip renders, within a memory bound.
//
// Frames are the renderer's (4 bytes a pixel, blue, green, red, alpha, row
// 0 at the bottom), or a host's top-down red, green, blue, alpha after
// useTopDownRgba. Not thread-safe: its owner renders one frame at a time.

#include "effect/KeyTrack.h"
#include "host/ExecutePath.h"
#include "host/FrameRecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace torvik::mlt {

// What a frame of the clip is rendered with: its parameters (a track whose
// evaluation at the frame gives them) and its source.
struct ClipAccess {
    std::function<KeyTrack(std::int32_t frame)> trackAt;
    // Fill source with the clip's source frame (the renderer's layout, the
    // frame's size); false when it cannot be read.
    std::function<bool(std::int32_t frame, std::span<std::uint8_t> source)> sourceAt;
    // Whether the frame's fire is drawn over its source rather than alone
    // (top-down frames only); none draws the fire alone.
    std::function<bool(std::int32_t frame)> overSourceAt;
};

struct SimulationStatistics {
    std::int64_t framesRendered = 0;
    // Frames simulated only to reach a requested one.
    std::int64_t framesCaughtUp = 0;
    std::int64_t statesRestored = 0;
    std::int64_t coldStarts = 0;
    std::int64_t stateBytes = 0;
    std::int64_t statesKept = 0;
    // The frames kept drawn, with their sources.
    std::int64_t frameBytes = 0;
};

class ClipSimulation {
  public:
    // A state every interval frames; 1 keeps one after every frame. Measured
    // on a 1080p25 clip, a state is 4.3 MB and its copy costs far less than
    // a frame; a jump to the frame before the next state runs up interval − 1
    // frames (each costs about a straight frame and a decoded source frame),
    // so 10 keeps the worst jump short while 256 MiB, less the 66 MB of the
    // frames kept drawn, still hold states over 17 s of such a clip.
    static constexpr int defaultStateInterval = 10;
    static constexpr std::size_t defaultStateMemory = std::size_t(256) << 20;

    ClipSimulation();

    // Frames from here on run top-down in red, green, blue, alpha, as MLT
    // and frei0r hold them, so a host hands them over as they are.
    void useTopDownRgba();
    void setStateInterval(int frames);
    void setStateMemory(std::size_t bytes);

    // Where the source of the next frame to render goes: a frame of width ×
    // height pixels; empty for a size that cannot be rendered. A new size
    // starts the clip's simulation over.
    std::span<std::uint8_t> sourceFor(int width, int height);

    // A frame as rendered: its source and what the renderer drew (the source
    // where it declined). Both stay valid until the next call of sourceFor
    // or render, and are the simulation's own: a host copies before it
    // changes them.
    struct Rendered {
        FrameOutcome outcome = FrameOutcome::declined;
        std::span<const std::uint8_t> source;
        std::span<const std::uint8_t> destination;
    };

    // Render frame of the clip from the source put at sourceFor, continuing
    // from the frame before it or catching up to it.
    Rendered render(std::int32_t frame, const ClipAccess& access);

    // The same with copies, from source into destination, both of width ×
    // height pixels.
    FrameOutcome render(std::int32_t frame, int width, int height, std::span<const std::uint8_t> source,
                        std::span<std::uint8_t> destination, const ClipAccess& access);

    // A parameter that changes the fire changed: every saved state and the
    // running simulation are of another fire.
    void forgetStates();
    // A parameter that only colours or composites changed: the fire is the
    // same, but frames already drawn are not.
    void forgetFrames();

    // Whether the last frame rendered was reached by a run-up over source
    // frames that could not all be read, so that the fire started anew on
    // it.
    bool lastRunUpIncomplete() const { return runUpIncomplete; }
    // The frame whose source could not be read, when lastRunUpIncomplete.
    std::int32_t unreadableFrame() const { return unreadable; }

    SimulationStatistics statistics() const;

  private:
    struct SavedState {
        PathSnapshot snapshot;
        std::uint64_t lastUse = 0;
    };
    // A frame drawn on the way to another, kept for a request that comes
    // after the frame it led to (frames handed out of order by parallel
    // rendering), with the source it was drawn from.
    struct DrawnFrame {
        std::int32_t frame = 0;
        std::vector<std::uint8_t> source;
        std::vector<std::uint8_t> destination;
    };

    void startOver(int width, int height);
    std::unique_ptr<ExecutePath> makePath() const;
    // Points the record at its own source and destination in the frames'
    // layout.
    void mapFrames();
    // Bring the simulation to just before frame, over the clip's sources.
    void reach(std::int32_t frame, const ClipAccess& access);
    // One frame onto the record's planes; the record's source holds it.
    FrameOutcome renderRecord(std::int32_t frame, const ClipAccess& access,
                              FrameDrawing drawing = FrameDrawing::composed);
    void keepState(std::int32_t frame);
    // Whether bytes more fit within stateMemory beside the states and the
    // kept frames, once the states used longest ago have made room.
    bool makeRoom(std::size_t bytes);
    std::size_t drawnBytes() const;
    void keepDrawn(std::int32_t frame);
    // The kept frame drawn from the same source bytes as the incoming one.
    const DrawnFrame* findDrawn(std::int32_t frame);

    int width = 0;
    int height = 0;
    bool topDownRgba = false;
    std::unique_ptr<OwningFrameRecord> record;
    // The source of the frame asked for, while a run-up uses the record's.
    std::vector<std::uint8_t> incoming;
    std::unique_ptr<ExecutePath> path;
    // The frame the running simulation renders next; negative for none.
    std::int32_t next = -1;
    int stateInterval = defaultStateInterval;
    std::size_t stateMemory = defaultStateMemory;
    // States by the frame they render next.
    std::map<std::int32_t, SavedState> states;
    std::size_t stateBytes = 0;
    std::uint64_t uses = 0;
    std::vector<DrawnFrame> drawn;
    bool runUpIncomplete = false;
    std::int32_t unreadable = 0;
    SimulationStatistics counts;
};

} // namespace torvik::mlt
