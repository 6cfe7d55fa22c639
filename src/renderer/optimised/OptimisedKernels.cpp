// The optimised path's kernel set: each entry the optimised stage, given the
// lanes and stamps of the frame's workspace.

#include "renderer/LayerOver.h"
#include "renderer/StageKernels.h"
#include "renderer/optimised/FlameCompositing.h"
#include "renderer/optimised/Glow.h"
#include "renderer/optimised/MaskExtraction.h"
#include "renderer/optimised/StepPipeline.h"
#include "renderer/optimised/TransitionCutOut.h"

#include <cstddef>

namespace torvik {

namespace {

// The lambdas capture nothing, so the table can be constexpr and each entry can become a plain
// function pointer. Every entry forwards to its optimised stage and passes only the part of the
// workspace that stage uses, which is the lanes, or the step pipeline for runSteps.
constexpr StageKernels optimisedKernels{
    .maskOncePerFrame = true,
    .cutOutDestination =
        [](std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, int width, int height,
           int rowStride, const Transition& transition, bool useAlphaChannel, KernelWorkspace& workspace) {
            return optimised::cutOutDestination(destination, source, width, height, rowStride, transition,
                                                useAlphaChannel, workspace.lanes);
        },
    .extractMask =
        [](std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
           const MaskInputs& inputs, KernelWorkspace& workspace) {
            optimised::extractMask(source, width, height, plane, inputs, workspace.lanes);
        },
    .extractContour =
        [](std::span<std::uint8_t> plane, int width, int height, KernelWorkspace& workspace) {
            optimised::extractContour(plane, width, height, workspace.lanes);
        },
    .runSteps = [](FrameContext& frame, StepState& state, int count,
                   StepKind kind) { frame.workspace.steps.run(frame, state, count, kind); },
    .composeFlames =
        [](std::span<std::uint8_t> destination, int width, int height, int rowStride,
           std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
           const ColorTable& colorTable, const CompositeInputs& inputs, bool frameCleared, KernelWorkspace& workspace) {
            optimised::composeFlames(destination, width, height, rowStride, heatPlane, maskPlane, colorTable, inputs,
                                     frameCleared, workspace.lanes);
        },
    .renderGlow =
        [](std::span<std::uint8_t> destination, int width, int height, int rowStride,
           std::span<const std::uint8_t> heatPlane, const GlowInputs& inputs, KernelWorkspace& workspace) {
            return optimised::renderGlow(destination, width, height, rowStride, heatPlane, inputs, workspace.lanes);
        },
    .layOver =
        [](std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, KernelWorkspace& workspace) {
            // Each lane blends its own contiguous run of whole pixels, so no two lanes write the
            // same bytes. Lane L takes pixels from pixels·L/laneCount up to
            // pixels·(L+1)/laneCount, with the multiply done before the divide so the remainder is
            // spread over the lanes. Example: 10 pixels over 3 lanes gives the runs [0,3), [3,6)
            // and [6,10), which meet exactly and cover every pixel.
            workspace.lanes.run([&](int lane, int laneCount) {
                const std::size_t pixels = destination.size() / 4;
                const std::size_t first = pixels * std::size_t(lane) / std::size_t(laneCount);
                const std::size_t end = pixels * std::size_t(lane + 1) / std::size_t(laneCount);
                layRowOver(destination.data() + 4 * first, source.data() + 4 * first, end - first);
            });
        },
};

} // namespace

// Returns the single static table, which lives for the whole program, so callers may keep the
// reference.
const StageKernels& optimisedStageKernels() { return optimisedKernels; }

} // namespace torvik
