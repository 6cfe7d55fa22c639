/*
 * Builds the reference kernel set from captureless lambdas, which convert to the set's function
 * pointers. Each forwards to the plain stage and ignores the workspace. The set or the optimised
 * one is handed out by render path.
 */
#include "renderer/StageKernels.h"

#include "renderer/FrameSteps.h"
#include "renderer/LayerOver.h"

#include <algorithm>

namespace torvik {

namespace {

// The reference set: every stage as the algorithm reads, each step doing all
// its mask work.
constexpr StageKernels referenceKernels{
    .maskOncePerFrame = false,
    .cutOutDestination =
        [](std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, int width, int height,
           int rowStride, const Transition& transition, bool useAlphaChannel, KernelWorkspace&) {
            // The cut-out's result passes straight back to the pipeline.
            return torvik::cutOutDestination(destination, source, width, height, rowStride, transition,
                                             useAlphaChannel);
        },
    .extractMask = [](std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
                      const MaskInputs& inputs,
                      KernelWorkspace&) { torvik::extractMask(source, width, height, plane, inputs); },
    .extractContour = [](std::span<std::uint8_t> plane, int width, int height,
                         KernelWorkspace&) { torvik::extractContour(plane, width, height); },
    .runSteps = referenceSteps,
    .composeFlames =
        [](std::span<std::uint8_t> destination, int width, int height, int rowStride,
           std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
           const ColorTable& colorTable, const CompositeInputs& inputs, bool frameCleared, KernelWorkspace&) {
            // Zeroing the whole span makes the destination really transparent black, since the
            // plain composition takes no frameCleared.
            if (frameCleared)
                std::fill(destination.begin(), destination.end(), std::uint8_t(0));
            // It then blends over the zeroed bytes as it would over any destination.
            torvik::composeFlames(destination, width, height, rowStride, heatPlane, maskPlane, colorTable, inputs);
        },
    .renderGlow =
        [](std::span<std::uint8_t> destination, int width, int height, int rowStride,
           std::span<const std::uint8_t> heatPlane, const GlowInputs& inputs,
           KernelWorkspace&) { return torvik::renderGlow(destination, width, height, rowStride, heatPlane, inputs); },
    .layOver = [](std::span<std::uint8_t> destination, std::span<const std::uint8_t> source,
                  KernelWorkspace&) { layRowOver(destination.data(), source.data(), destination.size() / 4); },
};

} // namespace

// Any path but optimised gets the reference set, which has static storage, so the returned
// reference stays valid.
const StageKernels& StageKernels::of(RenderPath path)
{
    return path == RenderPath::optimised ? optimisedStageKernels() : referenceKernels;
}

} // namespace torvik
