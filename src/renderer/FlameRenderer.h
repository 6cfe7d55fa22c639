#pragma once

// The fire: turns a source frame and the parameters of that frame into a
// destination frame, advancing a simulation that lives across frames. Its
// owner keeps the planes in step with the frame size (WorkBuffers) and
// raises the restart flags; renderFrame consumes them.

#include "effect/FilterParameters.h"
#include "renderer/ColorTable.h"
#include "renderer/FrameLayout.h"
#include "renderer/Particles.h"
#include "renderer/Random.h"
#include "renderer/StageKernels.h"
#include "renderer/WorkBuffers.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace torvik {

// How far sparks, tongue discs and drops are drawn from the mask cells that
// carry them, in cells.
struct FireOffset {
    int x = 0;
    int y = 0;
};

// The offset of a tilt and an angle in degrees. A track can hold any float,
// so a non-finite value counts as 0 and the offset is held to the plane's
// size, beyond which every displaced write misses alike.
FireOffset fireOffset(float rotationTilt, float rotationAngle, int planeWidth, int planeHeight);

// sparkHeight percent of the frame height, at least 1.
int sparkRiseOf(int sparkHeight, int height);

// The simulation steps of one frame at a velocity. Above 50 a frame runs
// velocity − 50 steps; at 50 or less it runs velocity / 50 of a step, paid
// out of the accumulator in whole fiftieths, so v of every 50 frames step.
int flameStepsOf(int velocity, int& velocityAccumulator);

// What a host chooses for a whole render beside the parameters: no key
// track or parameter file holds it, and left as it is the fire is the
// parameters' alone.
struct RenderSettings {
    // Tongues whose birth cell has left the mask end and are born again on
    // it, so that the fire moves with a moving subject instead of burning
    // on where it was.
    bool followSubject = false;
};

// Everything that carries the fire from one frame to the next: the heat and
// drop planes, the generator, the particles and the pending restarts. A copy
// taken after a frame and handed back later renders the frames after it
// exactly as they followed it the first time. The mask plane is rebuilt from
// each frame's source before it is read, so a copy keeps its size only.
struct SimulationState {
    WorkBuffers buffers;
    Random random;
    ParticleList tongueList{};
    ParticleList sparkList{};

    // Memory the copy holds.
    std::size_t bytes() const;
};

// What a frame draws: the composed frame, or nothing but the step of the
// simulation, for a host running the simulation up to a frame it shows. The
// simulation moves alike either way.
enum class FrameDrawing : std::uint8_t { composed, simulationOnly };

class FlameRenderer {
  public:
    RenderPath path = RenderPath::optimised;
    RenderSettings settings;
    WorkBuffers buffers;
    Random random;
    ParticleList tongueList{};
    ParticleList sparkList{};
    ColorTable ramp{};       // the custom palette's ramp, kept between frames
    ColorTable colorTable{}; // this frame's flame colours
    // How the frames are spread over the lanes; tests choose one lane or
    // two wherever the work splits.
    LaneUse laneUse = LaneUse::measured;

    // The channel order of the frames a host hands in, chosen once: the
    // flame colours are looked up in it, and every other stage is blind to
    // it.
    ChannelOrder channelOrder = ChannelOrder::bgra;
    // Lay the flame layer over the source (layPixelOver) on frames that no
    // transition cuts, as a host that shows the picture under the fire
    // would after the render, but while each row is still in the caches.
    bool overSource = false;

    // Render one frame of width × height pixels (4 bytes each, in
    // channelOrder with the alpha last; row 0 at the bottom) from source
    // into destination, both laid out as FrameLayout.h says for rowStride
    // and starting at their first byte in memory. Does nothing at all
    // unless the planes fit that size.
    void renderFrame(const FilterParameters& parameters, int width, int height, std::uint8_t* destination,
                     const std::uint8_t* source, int rowStride, FrameDrawing drawing = FrameDrawing::composed);

    // A copy of the simulation, and the simulation set back to one. Both
    // copy planes, so either may throw std::bad_alloc; a failed restore
    // leaves no planes, and the next frame makes new ones.
    SimulationState saveState() const;
    void restoreState(const SimulationState& state);

  private:
    std::unique_ptr<StepRunner> runner = StepRunner::make();

    // A fresh simulation: planes cleared, generator reseeded, particles
    // seeded and, without birth, the fire burnt in.
    void warmUp(FrameContext& frame, StepState& state);
    // The flames and their glow onto the destination.
    void compose(const FrameContext& frame);
};

} // namespace torvik
