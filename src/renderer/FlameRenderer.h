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
#include "renderer/optimised/FlameTongues.h"
#include "renderer/optimised/Lanes.h"
#include "renderer/optimised/StepHandover.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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
    optimised::DiscStamps discStamps;
    optimised::Lanes lanes; // the calling thread and, on two cores, a helper
    // Planes of fewer cells step on one lane even where two could: there the
    // hand-over between the lanes costs more than their overlap saves.
    std::size_t twoLaneStepCells = 50000;
    // Planes of fewer cells split the rows of a frame of one step on one
    // lane. Measured by turns on a 2-core machine, a 1920 × 1080 frame at
    // the defaults took 1.21 ms split against 0.94 on one lane; at 3840 ×
    // 2160 splitting won, 4.45 ms against 5.30.
    std::size_t twoLaneRowCells = 4000000;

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
    struct Frame;
    optimised::Lanes oneLane = optimised::Lanes::alone();
    // What one step paints, planned on the calling lane.
    struct StepPlan {
        std::vector<optimised::DropRectangle> drops;
        optimised::SparkPlots sparkPlots;
        std::vector<optimised::DiscStamps::Placed> discs;
        optimised::DiscBands discBands;
        std::uint8_t randomCooling = 0;
    };
    std::array<StepPlan, optimised::StepHandover::depth> plans;
    optimised::StepHandover handover;

    // A fresh simulation: planes cleared, generator reseeded, particles
    // seeded and, without birth, the fire burnt in.
    void warmUp(Frame& frame);
    // One simulation step; the first of a frame is step 0.
    void step(Frame& frame, int stepIndex);
    // Sparks and tongues draw their heat, and the heat moves on.
    void burn(const Frame& frame);
    // Whether count steps or passes of this frame are planned and painted
    // on two lanes at once.
    bool stepsOnTwoLanes(const Frame& frame, int count);
    // count steps (or, without whole, count burns) on two lanes: the same
    // bytes, records and draws as one lane's. The mask must stay as it is.
    void handOverSteps(const Frame& frame, int count, bool whole);
    void planStep(const Frame& frame, StepPlan& plan, bool whole);
    void paintStep(const Frame& frame, const StepPlan& plan, bool whole);
    void seedParticles(const Frame& frame);
    // The mask of the frame's source, thinned to its contour as the mask
    // type asks.
    void refreshMask(Frame& frame);
    void noteEmptyMasks(Frame& frame);
    // The flames and their glow onto the destination.
    void compose(const Frame& frame);
};

} // namespace torvik
