#pragma once

// How the optimised path runs a frame: the lanes its kernels share the work
// over, the disc stamps they keep, and its steps, each planned and then
// painted. A step's draws and motion never read the heat or the drops, so
// on two lanes the calling lane plans the next steps while the helper paints
// (StepHandover.h); elsewhere each plan is painted at once, its painting
// split by rows where the frame was given two lanes.

#include "renderer/StageKernels.h"
#include "renderer/optimised/Droplets.h"
#include "renderer/optimised/FlameTongues.h"
#include "renderer/optimised/HeatPropagation.h"
#include "renderer/optimised/Lanes.h"
#include "renderer/optimised/Sparks.h"
#include "renderer/optimised/StepHandover.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvik {

namespace optimised {
class StepPipeline;
}

// What a frame's optimised kernels are given: the lanes to share their work
// over, and the pipeline that runs the frame's steps.
struct KernelWorkspace {
    optimised::Lanes& lanes;
    optimised::StepPipeline& steps;
    // Whether the steps of a frame are planned and painted side by side
    // where there are two lanes and several steps.
    bool stepsSideBySide;
};

namespace optimised {

class StepPipeline final : public StepRunner {
  public:
    StepPipeline() = default;
    StepPipeline(const StepPipeline&) = delete;
    StepPipeline& operator=(const StepPipeline&) = delete;

    KernelWorkspace& workspace(std::size_t cells, bool manySteps, LaneUse use) override;

    // count steps of the frame (see StageKernels::runSteps); the frame's
    // workspace must be this pipeline's. The mask stays as the first whole
    // step makes it.
    void run(FrameContext& frame, StepState& state, int count, StepKind kind);

  private:
    // Planes of fewer cells step on one lane even where two could: there the
    // hand-over between the lanes costs more than their overlap saves.
    static constexpr std::size_t twoLaneStepCells = 50000;
    // Planes of fewer cells split the rows of a frame of one step on one
    // lane. Measured by turns on a 2-core machine, a 1920 × 1080 frame at
    // the defaults took 1.21 ms split against 0.94 on one lane; at 3840 ×
    // 2160 splitting won, 4.45 ms against 5.30.
    static constexpr std::size_t twoLaneRowCells = 4000000;

    // What one step paints, planned on the calling lane.
    struct StepPlan {
        std::vector<DropRectangle> drops;
        SparkPlots sparkPlots;
        std::vector<DiscStamps::Placed> discs;
        DiscBands discBands;
        std::uint8_t randomCooling = 0;
    };

    void plan(const FrameContext& frame, StepState& state, StepPlan& plan, StepKind kind);
    // share runs a job on the lanes at hand (Lanes::run's contract); an
    // empty one leaves the heat pass whole, where splitting it would only
    // copy rows.
    void paint(const FrameContext& frame, const StepPlan& plan, StepKind kind, const Share& share);

    Lanes lanes; // the calling thread and, on two cores, a helper
    Lanes oneLane = Lanes::alone();
    DiscStamps discStamps;
    KernelWorkspace callingLane{oneLane, *this, false};
    KernelWorkspace rowsOnBothLanes{lanes, *this, false};
    KernelWorkspace bothLanes{lanes, *this, true};

    std::array<StepPlan, StepHandover::depth> plans;
    StepHandover handover;
    bool handingOver = false; // within a run on two lanes
};

} // namespace optimised

} // namespace torvik
