#pragma once

// The work of the execute selector, in one place for every user that
// renders frames through the module's renderer: xFilter, the frei0r plug-in
// and the Open dialog's preview. From a host frame record it forms the frame
// size and frame number, evaluates the parameters of that frame, restarts the
// simulation where the parameters or the size call for it, and renders.

#include "effect/FilterParameters.h"
#include "effect/KeyTrack.h"
#include "host/HostRecords.h"
#include "renderer/FlameRenderer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvik {

// How an execute call ended. Classic hosts only ever see 0 from the entry
// point; hosts that ask are told this (HostServices::frameEnded).
enum class FrameOutcome : std::int32_t {
    rendered = 0,
    // Nothing to draw into: a missing map or pixel pointer, or a frame size
    // that is empty or too large. The destination is left as it came.
    declined = 1,
    // Memory for the planes or the frame ran out; the destination is left as
    // it came.
    outOfMemory = 2,
};

// What the execute path remembers from one frame to the next.
struct FrameSetupState {
    // The frame size the planes were made for; 0 × 0 while there are none.
    std::int32_t lastWidth = 0;
    std::int32_t lastHeight = 0;
    // The values of the previous frame, for the restart tests.
    std::int32_t lastMaskType = 0;
    std::int32_t lastUseTransition = 0;
    std::int32_t lastEffectType = 0;
    std::int32_t lastPhase = 0;
    // Our own copy of the host's settings; the dialogs keep tracks of their
    // own and never see this one.
    KeyTrack executeTrack{};
};

// The execute path's memory and the renderer's simulation after a frame:
// restored, the frames after that one render as they did the first time.
struct PathSnapshot {
    FrameSetupState setup;
    SimulationState simulation;

    std::size_t bytes() const { return sizeof(PathSnapshot) + simulation.bytes(); }
};

// One frame as set up for the renderer.
struct FramePlan {
    // False when there is nothing to draw into (no destination or source, or
    // a size that is empty or too large) or no planes could be made; then
    // nothing is rendered and the destination is left as it came.
    bool render = false;
    int fieldFactor = 1;
    int width = 0;
    int height = 0;
    // The frame number the parameters were evaluated at.
    std::int32_t frame = 0;
    FilterParameters parameters{};
    bool planesRemade = false;
    // Why nothing is rendered, when render is false.
    FrameOutcome outcome = FrameOutcome::declined;
    // The first byte in memory of each frame, and their rows: width pixels
    // apart, negative for frames stored top-down (FrameLayout.h).
    std::uint8_t* destination = nullptr;
    // The host's source, or a frame-sized copy of it, laid out as the
    // destination, when the host's source has another size or row order.
    const std::uint8_t* source = nullptr;
    int rowStride = 0;
};

// 2 for field rendering, 1 otherwise.
int fieldFactorOf(std::int16_t fieldFlags);

// Whether a frame of this size can be rendered: positive, and small enough
// that every plane and frame offset fits an int.
bool isRenderableSize(std::int64_t width, std::int64_t height);

class ExecutePath {
  public:
    FrameSetupState state;
    // Shared with the Open dialog's preview and the About box, which draw
    // on its planes and from its generator.
    FlameRenderer renderer;

    // Everything up to the render: frame size and number, parameters,
    // restart tests and planes.
    FramePlan prepare(const HostFrameRecord& record);

    // Prepare and render one frame. The result is always 0, as the entry
    // point answers; renderFrame says how the frame ended.
    std::int32_t execute(const HostFrameRecord& record);
    FrameOutcome renderFrame(const HostFrameRecord& record, FrameDrawing drawing = FrameDrawing::composed);

    // One frame of the Open dialog's preview: a track and frame of its own,
    // at the preview's own size, with no host record. A size change makes
    // new planes (a warm-up) but leaves reseedPending to the restart tests
    // and to the preview, which raises it when it loads a file. Returns
    // whether the frame was rendered.
    bool executeTrackFrame(const KeyTrack& track, std::int32_t frame, int width, int height, std::uint8_t* destination,
                           const std::uint8_t* source);

    // A copy of everything a later frame depends on, and the path set back
    // to such a copy. Both may throw std::bad_alloc; after a failed restore
    // the next frame makes new planes and starts the fire anew.
    PathSnapshot snapshot() const;
    void restore(const PathSnapshot& snapshot);

    // Raise reseedPending when the mask type, the transition switch or type,
    // or the phase changed since the last frame, and on every frame while a
    // transition is on; remember the new values.
    void runRestartTests(const FilterParameters& parameters);

    // Make new planes for a frame size and remember the size. On failure the
    // remembered size is forgotten, so that the next frame tries again.
    bool remakePlanes(int width, int height);

  private:
    // A source of another size or row order than the frame, laid over
    // transparent black at the frame's size and in its row order: the part
    // both share is the host's, the rest is empty. Returns false when memory
    // runs out.
    bool fitSource(const PixelMap& source, std::int64_t sourceWidth, std::int64_t sourceHeight, FramePlan& plan);

    std::vector<std::uint8_t> fittedSource;
};

} // namespace torvik
