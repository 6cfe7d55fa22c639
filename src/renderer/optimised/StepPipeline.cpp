#include "renderer/optimised/StepPipeline.h"

#include "renderer/FrameSteps.h"

#include <atomic>
#include <functional>

namespace torvik {

std::unique_ptr<StepRunner> StepRunner::make() { return std::make_unique<optimised::StepPipeline>(); }

namespace optimised {

KernelWorkspace& StepPipeline::workspace(std::size_t cells, bool manySteps, LaneUse use)
{
    if (use == LaneUse::oneLane)
        return callingLane;
    const std::size_t rowCells = use == LaneUse::measured ? twoLaneRowCells : 0;
    const std::size_t stepCells = use == LaneUse::twoLanes ? 0 : twoLaneStepCells;
    // Rows are split over two lanes on large planes, or where the helper is
    // awake for the steps anyway: elsewhere waking it costs more than its
    // half of the rows saves.
    if (cells < rowCells && !(manySteps && cells >= stepCells))
        return callingLane;
    return cells >= stepCells ? bothLanes : rowsOnBothLanes;
}

void StepPipeline::run(FrameContext& frame, StepState& state, int count, StepKind kind)
{
    if (count <= 0)
        return;
    // The mask of step 0 serves the whole frame.
    if (kind == StepKind::whole)
        refreshMask(frame);
    Lanes& frameLanes = frame.workspace.lanes;
    const bool twoLanes = frameLanes.count() == 2;
    if (twoLanes && count >= 2 && frame.workspace.stepsSideBySide) {
        // Nothing a plan holds comes from the heat or the drops, and the
        // painter touches nothing but them, so the calling lane runs ahead:
        // the order of the stages is one lane's, the painting of each step
        // in its turn.
        handingOver = true;
        try {
            handover.run(
                frameLanes, count, [&](int, int slot) { plan(frame, state, plans[std::size_t(slot)], kind); },
                [&](int, int slot) {
                    paint(frame, plans[std::size_t(slot)], kind,
                          [&](const std::function<void(int, int)>& work) { handover.share(work); });
                });
        } catch (...) {
            handingOver = false;
            throw;
        }
        handingOver = false;
        return;
    }
    Share share;
    if (twoLanes)
        share = [&](const std::function<void(int, int)>& work) { frameLanes.run(work); };
    for (int step = 0; step < count; ++step) {
        plan(frame, state, plans[0], kind);
        paint(frame, plans[0], kind, share);
    }
}

void StepPipeline::plan(const FrameContext& frame, StepState& state, StepPlan& plan, StepKind kind)
{
    const FilterParameters& parameters = frame.parameters;
    const bool whole = kind == StepKind::whole;
    plan.drops.clear();
    plan.sparkPlots.clear();
    plan.discs.clear();
    if (whole && parameters.useDroplet)
        planDroplets(frame.geometry.planeWidth(), frame.geometry.particleRows(), frame.drops, state.random, plan.drops);
    if (parameters.useSpark)
        for (int update = 0; update < sparkUpdatesPerStep; ++update)
            moveSparks(frame.canvas, state.sparks, parameters.sparkDensity, parameters.sparkChaos, frame.respawnArea,
                       state.random, plan.sparkPlots);
    // Stamps are forgotten only when no plan handed over still points at
    // them.
    if (discStamps.overBudget()) {
        if (handingOver)
            handover.drain();
        discStamps.trim();
    }
    planTongues(frame.canvas.columns, state.tongues, parameters.density, frame.motion, frame.respawnArea, state.random,
                discStamps, plan.discs);
    plan.discBands.sort(frame.canvas, plan.discs, DiscBands::bandRowsFor(frame.canvas));
    plan.randomCooling = drawRandomCooling(frame.pass, state.random);
    if (whole && state.reseedPending) {
        seedTonguesAndSparks(frame, state);
        state.reseedPending = false;
    }
}

void StepPipeline::paint(const FrameContext& frame, const StepPlan& plan, StepKind kind, const Share& share)
{
    const bool whole = kind == StepKind::whole;
    const int planeWidth = frame.geometry.planeWidth();
    // Drops touch their own plane alone, so they may fall while discs are
    // drawn; sparks and discs give the same heat in either order.
    auto paintDrops = [&] {
        if (whole && frame.parameters.useDroplet)
            paintDroplets(planeWidth, frame.geometry.particleRows(), frame.mask, frame.droplets, frame.drops,
                          plan.drops);
    };
    plotSparks(frame.heat, plan.sparkPlots);
    if (plan.discs.empty()) {
        paintDrops();
    } else {
        // Discs are most of the painting on large planes: the other lane
        // takes bands of them while this one lets the drops fall and takes
        // the rest.
        std::atomic<int> nextBand{0};
        auto drawDiscs = [&](int lane, int) {
            if (lane == 0)
                paintDrops();
            drawDiscBands(frame.canvas, plan.discs, plan.discBands, nextBand, discStamps.open[std::size_t(lane)]);
        };
        if (share)
            share(drawDiscs);
        else
            drawDiscs(0, 1);
    }
    // The heat pass too, where its direction lets its rows be split.
    paintHeatPass(frame.heat, frame.droplets, planeWidth, frame.geometry.planeHeight(), frame.pass, plan.randomCooling,
                  share);
    if (whole)
        clearBorders(frame.heat, frame.geometry);
}

} // namespace optimised

} // namespace torvik
