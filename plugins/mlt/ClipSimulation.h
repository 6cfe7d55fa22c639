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
    // The frames kept drawn.
    std::int64_t frameBytes = 0;
    // What the host holds for run-ups (setRunUpBytes).
    std::int64_t runUpBytes = 0;
};

// A frame drawn by the simulation, shared with the host that shows it: the
// simulation keeps it for a second request of the frame, the host for as
// long as it shows it, and neither writes to it once drawn.
using SharedFrame = std::shared_ptr<std::uint8_t[]>;
// Where the frames drawn into come from: frame bytes, or none when memory
// ran out.
using FrameAllocator = std::function<SharedFrame(std::size_t bytes)>;

class ClipSimulation {
  public:
    // A state every interval frames; 1 keeps one after every frame. Measured
    // on a 1080p25 clip, a state is 4.3 MB and its copy costs far less than
    // a frame; a jump to the frame before the next state runs up interval − 1
    // frames (each costs about a straight frame and a decoded source frame),
    // so 10 keeps the worst jump short while 256 MiB, less the 33 MB of the
    // frames kept drawn and a frame read ahead, still hold states over 20 s
    // of such a clip.
    static constexpr int defaultStateInterval = 10;
    static constexpr std::size_t defaultStateMemory = std::size_t(256) << 20;

    ClipSimulation();

    // Frames from here on run top-down in red, green, blue, alpha, as MLT
    // and frei0r hold them, so a host hands them over as they are.
    void useTopDownRgba();
    // Frames are drawn into memory from here (a host's pool, whose frames
    // it recycles); without, from the heap.
    void allocateFramesWith(FrameAllocator allocator);
    void setStateInterval(int frames);
    void setStateMemory(std::size_t bytes);
    // Memory the host keeps for run-ups beside what it hands over (a source
    // frame read ahead), which the states make room for.
    void setRunUpBytes(std::size_t bytes);

    // A frame as rendered: what the renderer drew, of the frame's size;
    // none where the source is to be shown as it is.
    struct Rendered {
        FrameOutcome outcome = FrameOutcome::declined;
        SharedFrame picture;
    };

    // Render frame of the clip from source, a frame of width × height
    // pixels read only during the call, continuing from the frame before it
    // or catching up to it. A new size starts the clip's simulation over.
    Rendered render(std::int32_t frame, int width, int height, std::span<const std::uint8_t> source,
                    const ClipAccess& access);

    // The same with a copy into destination, of width × height pixels; the
    // source where nothing was drawn.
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
    // A frame drawn, kept for a request that comes again (a paused monitor
    // redrawn) or after the frame it led to (frames handed out of order by
    // parallel rendering), with a fingerprint of the source it was drawn
    // from.
    struct DrawnFrame {
        std::int32_t frame = 0;
        std::uint64_t source = 0;
        SharedFrame picture;
    };

    void startOver(int width, int height);
    std::unique_ptr<ExecutePath> makePath() const;
    // A frame to draw into that nobody else holds; none when memory ran out.
    SharedFrame blankFrame();
    // Bring the simulation to just before frame, over the clip's sources.
    void reach(std::int32_t frame, const ClipAccess& access);
    // One frame from source onto picture.
    FrameOutcome renderRecord(std::int32_t frame, const ClipAccess& access, const std::uint8_t* source,
                              std::uint8_t* picture, FrameDrawing drawing = FrameDrawing::composed);
    void keepState(std::int32_t frame);
    // Whether bytes more fit within stateMemory beside the states, the kept
    // frames and the host's run-up memory, once the states used longest ago
    // have made room.
    bool makeRoom(std::size_t bytes);
    // Within stateMemory again: the states, then the kept frames, go.
    void fitMemory();
    std::size_t drawnBytes() const;
    void keepDrawn(std::int32_t frame, std::uint64_t source, SharedFrame picture);
    // The kept frame drawn from source bytes with this fingerprint.
    const DrawnFrame* findDrawn(std::int32_t frame, std::uint64_t source);

    int width = 0;
    int height = 0;
    bool topDownRgba = false;
    FrameAllocator allocate;
    // The settings and the maps of the frame rendering; its source holds
    // the source frames of a run-up.
    std::unique_ptr<OwningFrameRecord> record;
    // A frame drawn into before, that nobody holds any more.
    SharedFrame spare;
    std::unique_ptr<ExecutePath> path;
    // The frame the running simulation renders next; negative for none.
    std::int32_t next = -1;
    int stateInterval = defaultStateInterval;
    std::size_t stateMemory = defaultStateMemory;
    std::size_t runUpBytes = 0;
    // States by the frame they render next.
    std::map<std::int32_t, SavedState> states;
    std::size_t stateBytes = 0;
    std::uint64_t uses = 0;
    std::vector<DrawnFrame> drawn;
    bool runUpIncomplete = false;
    std::int32_t unreadable = 0;
    SimulationStatistics counts;
};

// A 64-bit fingerprint of a frame's bytes, which tells a frame from another
// as surely as comparing them without keeping a copy.
std::uint64_t fingerprintOf(std::span<const std::uint8_t> bytes);

} // namespace torvik::mlt
