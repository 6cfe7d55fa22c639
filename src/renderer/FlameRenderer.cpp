#include "renderer/FlameRenderer.h"

#include "renderer/LayerOver.h"
#include "renderer/Numbers.h"
#include "renderer/PlaneGeometry.h"
#include "renderer/TransitionCutOut.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <new>
#include <span>

namespace torvik {

namespace {

constexpr int warmUpPasses = 30;
constexpr int sparkUpdatesPerStep = 12;

// Rows and columns of the margin that no step may keep heat in: what
// propagation carries there would otherwise pile up at the frame's edges.
void clearBorders(std::span<std::uint8_t> heat, const PlaneGeometry& geometry)
{
    const int planeWidth = geometry.planeWidth();
    const int planeHeight = geometry.planeHeight();
    auto clearRow = [&](int row) {
        std::fill_n(heat.begin() + std::ptrdiff_t(geometry.cellOf(0, row)), planeWidth, std::uint8_t(0));
    };
    for (int row : {0, 1, 2, planeHeight - 2, planeHeight - 1})
        clearRow(row);
    for (int row = 0; row <= planeHeight - 2; ++row)
        for (int column : {0, 1, planeWidth - 2, planeWidth - 1})
            heat[geometry.cellOf(column, row)] = 0;
}

} // namespace

FireOffset fireOffset(float rotationTilt, float rotationAngle, int planeWidth, int planeHeight)
{
    const float angle = rotationAngle * 3.141592f / 180.0f;
    if (!std::isfinite(rotationTilt) || !std::isfinite(angle))
        return {};
    const double x = double(rotationTilt) * std::cos(double(angle));
    const double y = double(rotationTilt) * std::sin(double(angle));
    return {truncToInt(std::clamp(x, -double(planeWidth), double(planeWidth))),
            truncToInt(std::clamp(y, -double(planeHeight), double(planeHeight)))};
}

int sparkRiseOf(int sparkHeight, int height)
{
    const int rise = truncToInt(float(std::int64_t(sparkHeight) * height) / 100.0f);
    return rise == 0 ? 1 : rise;
}

int flameStepsOf(int velocity, int& velocityAccumulator)
{
    if (velocity > 50)
        return velocity - 50;
    int steps = 0;
    if (velocityAccumulator <= 0) {
        steps = 1;
        velocityAccumulator += 50;
    }
    velocityAccumulator -= velocity;
    return steps;
}

// What the stages of one frame share, worked out once before the first.
struct FlameRenderer::Frame {
    const FilterParameters& parameters;
    const StageKernels& kernels;
    KernelWorkspace& workspace;
    PlaneGeometry geometry;
    std::span<const std::uint8_t> source;
    std::span<std::uint8_t> destination;
    int rowStride;
    // Outside a transition the flame layer is produced on a fully
    // transparent black frame, which composition clears.
    bool frameCleared;
    MaskInputs maskInputs;
    std::span<std::uint8_t> mask;
    // This frame's thinned copy of the mask, for In; empty where nobody
    // reads it.
    std::span<std::uint8_t> contour;
    std::span<std::uint8_t> heat;
    std::span<std::uint8_t> droplets;
    int flameSteps;
    SpawnArea seedArea;    // seeding always uses the whole mask
    SpawnArea respawnArea; // the contour for In, the whole mask otherwise
    HeatCanvas canvas;
    TongueMotion motion;
    HeatPassInputs pass;
    DropInputs drops;
};

void FlameRenderer::renderFrame(const FilterParameters& parameters, int width, int height, std::uint8_t* destination,
                                const std::uint8_t* source, int rowStride, FrameDrawing drawing)
{
    if (width <= 0 || height <= 0 || std::llabs(rowStride) < width || destination == nullptr || source == nullptr ||
        !buffers.fit(width, height))
        return;
    const std::size_t frameBytes = frameBytesOf(height, rowStride);
    const std::span<std::uint8_t> destinationFrame(destination, frameBytes);
    const std::span<const std::uint8_t> sourceFrame(source, frameBytes);
    const StageKernels& kernels = StageKernels::of(path);

    buildColorTable(parameters, ramp, colorTable);

    const Transition transition = Transition::of(parameters);
    const bool frameCleared = !transition.active;
    const PlaneGeometry geometry = PlaneGeometry::ofFrame(width, height);
    // At either end of the phase the frame is the source or nothing, and the
    // simulation waits. The cut-out is one pass over the frame: only large
    // frames pay for waking the second lane.
    KernelWorkspace cutOutWorkspace{geometry.cells() >= twoLaneRowCells ? lanes : oneLane, discStamps};
    if (transition.active && !kernels.cutOutDestination(destinationFrame, sourceFrame, width, height, rowStride,
                                                        transition, parameters.useAlphaChannel != 0, cutOutWorkspace))
        return;

    // The contour plane stays from frame to frame: whatever it holds from an
    // earlier frame, a frame reads it only after thinning this frame's mask
    // into it. The reference path clears it every frame all the same.
    Plane& contourPlane = buffers.contourPlane;
    const bool contourRead = !kernels.maskOncePerFrame || parameters.maskType == maskIn;
    try {
        if (!kernels.maskOncePerFrame || (contourRead && contourPlane.size() != buffers.maskPlane.size()))
            contourPlane.assign(buffers.maskPlane.size(), 0);
    } catch (const std::bad_alloc&) {
        if (frameCleared) {
            std::fill(destinationFrame.begin(), destinationFrame.end(), std::uint8_t(0));
            if (overSource)
                layRowOver(destinationFrame.data(), sourceFrame.data(), frameBytes / 4);
        }
        return;
    }

    const int sparkRise = sparkRiseOf(parameters.sparkHeight, height);
    const FireOffset offset =
        fireOffset(parameters.rotationTilt, parameters.rotationAngle, geometry.planeWidth(), geometry.planeHeight());
    const std::span<std::uint8_t> mask(buffers.maskPlane);
    const std::span<std::uint8_t> contour =
        contourRead ? std::span<std::uint8_t>(contourPlane) : std::span<std::uint8_t>();
    const std::span<const std::uint8_t> respawnMask = parameters.maskType == maskIn ? contour : mask;
    const int flameSteps = flameStepsOf(parameters.velocity, buffers.velocityAccumulator);
    // Rows are split over two lanes on large planes, or where the helper is
    // awake for the steps anyway: elsewhere waking it costs more than its
    // half of the rows saves.
    const bool manySteps = flameSteps >= 2 || (buffers.warmUpPending && !parameters.birth);
    const std::size_t cells = geometry.cells();
    KernelWorkspace workspace{cells >= twoLaneRowCells || (manySteps && cells >= twoLaneStepCells) ? lanes : oneLane,
                              discStamps};
    const SpawnArea seedArea{geometry.planeWidth(), geometry.particleRows(), mask, transition, sparkRise};
    Frame frame{
        .parameters = parameters,
        .kernels = kernels,
        .workspace = workspace,
        .geometry = geometry,
        .source = sourceFrame,
        .destination = destinationFrame,
        .rowStride = rowStride,
        .frameCleared = frameCleared,
        .maskInputs = {parameters.invert != 0, parameters.useAlphaChannel != 0, transition, rowStride},
        .mask = mask,
        .contour = contour,
        .heat = buffers.heatPlane,
        .droplets = buffers.dropletPlane,
        .flameSteps = flameSteps,
        .seedArea = seedArea,
        .respawnArea = {seedArea.columns, seedArea.rows, respawnMask, transition, sparkRise},
        .canvas = {geometry.planeWidth(), geometry.particleRows(), respawnMask, buffers.heatPlane, offset.x, offset.y},
        .motion = {parameters.turbulence, parameters.amplitude, parameters.speckle, settings.followSubject},
        .pass = {parameters.oxygen, parameters.turbulence, parameters.flameDirection, parameters.useDroplet != 0},
        .drops = {parameters.dropSize, parameters.dropDensity, offset.x, offset.y},
    };

    // The compositor tests the mask of the last step, so a frame without a
    // step shows an empty one; the contour stays for the warm-up. Only the
    // warm-up of In reads that contour.
    if (!kernels.maskOncePerFrame || (parameters.maskType == maskIn && buffers.warmUpPending))
        refreshMask(frame);
    std::fill(mask.begin(), mask.end(), std::uint8_t(0));
    // The mask was just cleared: only the contour needs looking at.
    frame.seedArea.maskEmpty = true;
    frame.respawnArea.maskEmpty = frame.respawnArea.mask.data() == mask.data() || maskIsEmpty(frame.respawnArea.mask);

    if (buffers.warmUpPending)
        warmUp(frame);
    if (stepsOnTwoLanes(frame, frame.flameSteps)) {
        // The mask of step 0 serves the whole frame.
        refreshMask(frame);
        handOverSteps(frame, frame.flameSteps, true);
    } else {
        for (int stepIndex = 0; stepIndex < frame.flameSteps; ++stepIndex)
            step(frame, stepIndex);
    }
    if (drawing == FrameDrawing::composed)
        compose(frame);
}

std::size_t SimulationState::bytes() const
{
    return sizeof(SimulationState) + buffers.heatPlane.size() + buffers.dropletPlane.size() +
           buffers.contourPlane.size() + buffers.maskPlane.size();
}

SimulationState FlameRenderer::saveState() const
{
    SimulationState state{.buffers = {}, .random = random, .tongueList = tongueList, .sparkList = sparkList};
    state.buffers.width = buffers.width;
    state.buffers.height = buffers.height;
    state.buffers.heatPlane = buffers.heatPlane;
    state.buffers.dropletPlane = buffers.dropletPlane;
    state.buffers.contourPlane = buffers.contourPlane;
    state.buffers.warmUpPending = buffers.warmUpPending;
    state.buffers.reseedPending = buffers.reseedPending;
    state.buffers.velocityAccumulator = buffers.velocityAccumulator;
    return state;
}

void FlameRenderer::restoreState(const SimulationState& state)
{
    try {
        buffers.heatPlane = state.buffers.heatPlane;
        buffers.dropletPlane = state.buffers.dropletPlane;
        buffers.contourPlane = state.buffers.contourPlane;
        buffers.maskPlane.assign(state.buffers.heatPlane.size(), 0);
    } catch (const std::bad_alloc&) {
        buffers.release();
        throw;
    }
    buffers.width = state.buffers.width;
    buffers.height = state.buffers.height;
    buffers.warmUpPending = state.buffers.warmUpPending;
    buffers.reseedPending = state.buffers.reseedPending;
    buffers.velocityAccumulator = state.buffers.velocityAccumulator;
    random = state.random;
    tongueList = state.tongueList;
    sparkList = state.sparkList;
}

void FlameRenderer::refreshMask(Frame& frame)
{
    const PlaneGeometry& geometry = frame.geometry;
    frame.kernels.extractMask(frame.source, geometry.width, geometry.height, frame.mask, frame.maskInputs,
                              frame.workspace);
    // In thins a copy of the mask into the contour plane; Contour thins the
    // mask itself; the others use the whole mask.
    if (frame.parameters.maskType == maskIn) {
        std::copy(frame.mask.begin(), frame.mask.end(), frame.contour.begin());
        frame.kernels.extractContour(frame.contour, geometry.width, geometry.height, frame.workspace);
    } else if (frame.parameters.maskType == maskContour) {
        frame.kernels.extractContour(frame.mask, geometry.width, geometry.height, frame.workspace);
    }
    noteEmptyMasks(frame);
}

// Spawning skips its tries on a mask with nothing on it, so it is told after
// every change of the masks.
void FlameRenderer::noteEmptyMasks(Frame& frame)
{
    frame.seedArea.maskEmpty = maskIsEmpty(frame.mask);
    frame.respawnArea.maskEmpty = frame.respawnArea.mask.data() == frame.mask.data()
                                      ? frame.seedArea.maskEmpty
                                      : maskIsEmpty(frame.respawnArea.mask);
}

void FlameRenderer::seedParticles(const Frame& frame)
{
    torvik::seedParticles(tongueList, frame.parameters.density, frame.seedArea, random);
    torvik::seedParticles(sparkList, frame.parameters.sparkDensity, frame.seedArea, random);
}

void FlameRenderer::burn(const Frame& frame)
{
    const FilterParameters& parameters = frame.parameters;
    const StageKernels& kernels = frame.kernels;
    if (parameters.useSpark)
        for (int update = 0; update < sparkUpdatesPerStep; ++update)
            kernels.updateSparks(frame.canvas, sparkList, parameters.sparkDensity, parameters.sparkChaos,
                                 frame.respawnArea, random);
    kernels.updateTongues(frame.canvas, tongueList, parameters.density, frame.motion, frame.respawnArea, random,
                          frame.workspace);
    kernels.propagateHeat(frame.heat, frame.droplets, frame.geometry.planeWidth(), frame.geometry.planeHeight(),
                          frame.pass, random, frame.workspace);
}

void FlameRenderer::warmUp(Frame& frame)
{
    std::fill(frame.heat.begin(), frame.heat.end(), std::uint8_t(0));
    std::fill(frame.droplets.begin(), frame.droplets.end(), std::uint8_t(0));
    buffers.warmUpPending = false;
    random.seed(0);
    frame.kernels.extractMask(frame.source, frame.geometry.width, frame.geometry.height, frame.mask, frame.maskInputs,
                              frame.workspace);
    noteEmptyMasks(frame);
    clearParticles(tongueList, frame.parameters.density);
    clearParticles(sparkList, frame.parameters.sparkDensity);
    seedParticles(frame);
    // Without birth the fire is burnt in before the first frame shows.
    if (frame.parameters.birth)
        return;
    if (stepsOnTwoLanes(frame, warmUpPasses)) {
        handOverSteps(frame, warmUpPasses, false);
        return;
    }
    for (int pass = 0; pass < warmUpPasses; ++pass)
        burn(frame);
}

void FlameRenderer::step(Frame& frame, int stepIndex)
{
    if (stepIndex == 0 || !frame.kernels.maskOncePerFrame)
        refreshMask(frame);
    // Drops always fall from the whole mask, whatever the mask type.
    if (frame.parameters.useDroplet)
        frame.kernels.updateDroplets(frame.geometry.planeWidth(), frame.geometry.particleRows(), frame.mask,
                                     frame.droplets, frame.drops, random);
    burn(frame);
    if (buffers.reseedPending) {
        seedParticles(frame);
        buffers.reseedPending = false;
    }
    clearBorders(frame.heat, frame.geometry);
}

bool FlameRenderer::stepsOnTwoLanes(const Frame& frame, int count)
{
    return frame.kernels.split != nullptr && frame.kernels.maskOncePerFrame && count >= 2 &&
           frame.geometry.cells() >= twoLaneStepCells && lanes.count() == 2;
}

// Nothing a plan holds comes from the heat or the drops, and the painter
// touches nothing but them, so the calling lane runs ahead: the order of
// the stages is step()'s, the painting of each step in its turn.
void FlameRenderer::handOverSteps(const Frame& frame, int count, bool whole)
{
    handover.run(
        lanes, count, [&](int, int slot) { planStep(frame, plans[std::size_t(slot)], whole); },
        [&](int, int slot) { paintStep(frame, plans[std::size_t(slot)], whole); });
}

void FlameRenderer::planStep(const Frame& frame, StepPlan& plan, bool whole)
{
    const FilterParameters& parameters = frame.parameters;
    const SplitStages& split = *frame.kernels.split;
    plan.drops.clear();
    plan.sparkPlots.clear();
    plan.discs.clear();
    if (whole && parameters.useDroplet)
        split.planDroplets(frame.geometry.planeWidth(), frame.geometry.particleRows(), frame.drops, random, plan.drops);
    if (parameters.useSpark)
        for (int update = 0; update < sparkUpdatesPerStep; ++update)
            split.moveSparks(frame.canvas, sparkList, parameters.sparkDensity, parameters.sparkChaos, frame.respawnArea,
                             random, plan.sparkPlots);
    // Stamps are forgotten only when no plan handed over still points at
    // them.
    if (discStamps.overBudget()) {
        handover.drain();
        discStamps.trim();
    }
    split.planTongues(frame.canvas.columns, tongueList, parameters.density, frame.motion, frame.respawnArea, random,
                      discStamps, plan.discs);
    split.sortDiscs(frame.canvas, plan.discs, plan.discBands);
    plan.randomCooling = split.drawRandomCooling(frame.pass, random);
    if (whole && buffers.reseedPending) {
        seedParticles(frame);
        buffers.reseedPending = false;
    }
}

void FlameRenderer::paintStep(const Frame& frame, const StepPlan& plan, bool whole)
{
    const SplitStages& split = *frame.kernels.split;
    const int planeWidth = frame.geometry.planeWidth();
    // Drops touch their own plane alone, so they may fall while discs are
    // drawn; sparks and discs give the same heat in either order.
    auto paintDroplets = [&] {
        if (whole && frame.parameters.useDroplet)
            split.paintDroplets(planeWidth, frame.geometry.particleRows(), frame.mask, frame.droplets, frame.drops,
                                plan.drops);
    };
    split.plotSparks(frame.heat, plan.sparkPlots);
    if (plan.discs.empty()) {
        paintDroplets();
    } else {
        // Discs are most of the painting on large planes: where the planner
        // waits for the painter, it takes bands of them while this lane lets
        // the drops fall and takes the rest.
        std::atomic<int> nextBand{0};
        handover.share([&](int lane, int) {
            if (lane == 0)
                paintDroplets();
            split.drawDiscs(frame.canvas, plan.discs, plan.discBands, nextBand, discStamps.open[std::size_t(lane)]);
        });
    }
    // The heat pass too, where its direction lets its rows be split.
    split.paintHeatPass(frame.heat, frame.droplets, planeWidth, frame.geometry.planeHeight(), frame.pass,
                        plan.randomCooling, [&](const std::function<void(int, int)>& work) { handover.share(work); });
    if (whole)
        clearBorders(frame.heat, frame.geometry);
}

void FlameRenderer::compose(const Frame& frame)
{
    const FilterParameters& parameters = frame.parameters;
    const int width = frame.geometry.width;
    const int height = frame.geometry.height;
    // The glow tints the flame layer before it goes over the picture.
    const bool over = overSource && frame.frameCleared;
    const bool overAsComposed = over && !parameters.useGlow;
    CompositeInputs composite{parameters.maskType, parameters.alpha, parameters.useGlow != 0};
    if (overAsComposed)
        composite.under = frame.source;
    // The colours in the frames' channel order: the stages take the first
    // colour byte of an entry for the first of a pixel.
    Colour glowColor = parameters.glowColor;
    const ColorTable* colours = &colorTable;
    ColorTable swapped;
    if (channelOrder == ChannelOrder::rgba) {
        swapped = colorTable;
        for (ColorEntry& entry : swapped)
            std::swap(entry[0], entry[2]);
        colours = &swapped;
        glowColor = Colour(blueOf(glowColor) | greenOf(glowColor) << 8 | redOf(glowColor) << 16);
    }
    frame.kernels.composeFlames(frame.destination, width, height, frame.rowStride, frame.heat, frame.mask, *colours,
                                composite, frame.frameCleared, frame.workspace);
    // Without its buffers the frame goes out as composed, without the glow.
    if (parameters.useGlow) {
        const GlowInputs glow{parameters.glowSize, parameters.glowVolume, glowColor};
        frame.kernels.renderGlow(frame.destination, width, height, frame.rowStride, frame.heat, glow, frame.workspace);
    }
    if (over && !overAsComposed)
        frame.workspace.lanes.run([&](int lane, int laneCount) {
            const std::size_t pixels = frame.destination.size() / 4;
            const std::size_t first = pixels * std::size_t(lane) / std::size_t(laneCount);
            const std::size_t end = pixels * std::size_t(lane + 1) / std::size_t(laneCount);
            layRowOver(frame.destination.data() + 4 * first, frame.source.data() + 4 * first, end - first);
        });
}

} // namespace torvik
