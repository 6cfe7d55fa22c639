#include "renderer/FlameRenderer.h"

#include "renderer/FrameSteps.h"
#include "renderer/LayerOver.h"
#include "renderer/Numbers.h"
#include "renderer/PlaneGeometry.h"
#include "renderer/TransitionCutOut.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <span>

namespace torvik {

namespace {

constexpr int warmUpPasses = 30;

// The mask work of a frame beside its steps' own. The reference path does
// all of it every frame; a set that skips what nobody reads makes the
// contour plane only where In reads it, and extracts the mask before the
// warm-up only for the contour that In's warm-up reads.
struct MaskWork {
    bool contourRead;  // something reads the contour plane this frame
    bool contourMade;  // the contour plane is made anew, zeroed
    bool extractFirst; // the mask is extracted before the warm-up and steps
};

MaskWork maskWorkOf(const StageKernels& kernels, const FilterParameters& parameters, const WorkBuffers& buffers)
{
    if (!kernels.maskOncePerFrame)
        return {true, true, true};
    const bool in = parameters.maskType == maskIn;
    return {in, in && buffers.contourPlane.size() != buffers.maskPlane.size(), in && buffers.warmUpPending};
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
    if (transition.active && !kernels.cutOutDestination(destinationFrame, sourceFrame, width, height, rowStride,
                                                        transition, parameters.useAlphaChannel != 0,
                                                        runner->workspace(geometry.cells(), false, laneUse)))
        return;

    // The contour plane stays from frame to frame: whatever it holds from an
    // earlier frame, a frame reads it only after thinning this frame's mask
    // into it. The reference path clears it every frame all the same.
    Plane& contourPlane = buffers.contourPlane;
    const MaskWork maskWork = maskWorkOf(kernels, parameters, buffers);
    try {
        if (maskWork.contourMade)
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
        maskWork.contourRead ? std::span<std::uint8_t>(contourPlane) : std::span<std::uint8_t>();
    const std::span<const std::uint8_t> respawnMask = parameters.maskType == maskIn ? contour : mask;
    const int flameSteps = flameStepsOf(parameters.velocity, buffers.velocityAccumulator);
    const bool manySteps = flameSteps >= 2 || (buffers.warmUpPending && !parameters.birth);
    const SpawnArea seedArea{geometry.planeWidth(), geometry.particleRows(), mask, transition, sparkRise};
    FrameContext frame{
        .parameters = parameters,
        .kernels = kernels,
        .workspace = runner->workspace(geometry.cells(), manySteps, laneUse),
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
    if (maskWork.extractFirst)
        refreshMask(frame);
    std::fill(mask.begin(), mask.end(), std::uint8_t(0));
    // The mask was just cleared: only the contour needs looking at.
    frame.seedArea.maskEmpty = true;
    frame.respawnArea.maskEmpty = frame.respawnArea.mask.data() == mask.data() || maskIsEmpty(frame.respawnArea.mask);

    StepState state{tongueList, sparkList, random, buffers.reseedPending};
    if (buffers.warmUpPending)
        warmUp(frame, state);
    kernels.runSteps(frame, state, frame.flameSteps, StepKind::whole);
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

void FlameRenderer::warmUp(FrameContext& frame, StepState& state)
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
    seedTonguesAndSparks(frame, state);
    // Without birth the fire is burnt in before the first frame shows.
    if (!frame.parameters.birth)
        frame.kernels.runSteps(frame, state, warmUpPasses, StepKind::burn);
}

void FlameRenderer::compose(const FrameContext& frame)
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
        frame.kernels.layOver(frame.destination, frame.source, frame.workspace);
}

} // namespace torvik
