#include "renderer/StageKernels.h"

#include "renderer/Sparks.h"
#include "renderer/optimised/Droplets.h"
#include "renderer/optimised/FlameCompositing.h"
#include "renderer/optimised/Glow.h"
#include "renderer/optimised/HeatPropagation.h"
#include "renderer/optimised/MaskExtraction.h"
#include "renderer/optimised/Sparks.h"
#include "renderer/optimised/TransitionCutOut.h"

#include <algorithm>
#include <functional>

namespace torvik {

namespace {

// The reference set: every stage as the algorithm reads, each step doing all
// its mask work.
constexpr StageKernels referenceKernels{
    .maskOncePerFrame = false,
    .split = nullptr,
    .cutOutDestination =
        [](std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, int width, int height,
           int rowStride, const Transition& transition, bool useAlphaChannel, KernelWorkspace&) {
            return torvik::cutOutDestination(destination, source, width, height, rowStride, transition,
                                             useAlphaChannel);
        },
    .extractMask = [](std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
                      const MaskInputs& inputs,
                      KernelWorkspace&) { torvik::extractMask(source, width, height, plane, inputs); },
    .extractContour = [](std::span<std::uint8_t> plane, int width, int height,
                         KernelWorkspace&) { torvik::extractContour(plane, width, height); },
    .updateDroplets = torvik::updateDroplets,
    .updateSparks = torvik::updateSparks,
    .updateTongues = [](const HeatCanvas& canvas, ParticleList& tongues, std::uint8_t density,
                        const TongueMotion& motion, const SpawnArea& area, Random& random,
                        KernelWorkspace&) { torvik::updateTongues(canvas, tongues, density, motion, area, random); },
    .propagateHeat =
        [](std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
           int planeHeight, const HeatPassInputs& inputs, Random& random, KernelWorkspace&) {
            torvik::propagateHeat(heatPlane, dropletPlane, planeWidth, planeHeight, inputs, random);
        },
    .composeFlames =
        [](std::span<std::uint8_t> destination, int width, int height, int rowStride,
           std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
           const ColorTable& colorTable, const CompositeInputs& inputs, bool frameCleared, KernelWorkspace&) {
            if (frameCleared)
                std::fill(destination.begin(), destination.end(), std::uint8_t(0));
            torvik::composeFlames(destination, width, height, rowStride, heatPlane, maskPlane, colorTable, inputs);
        },
    .renderGlow =
        [](std::span<std::uint8_t> destination, int width, int height, int rowStride,
           std::span<const std::uint8_t> heatPlane, const GlowInputs& inputs,
           KernelWorkspace&) { return torvik::renderGlow(destination, width, height, rowStride, heatPlane, inputs); },
};

constexpr SplitStages optimisedSplit{
    .planDroplets = optimised::planDroplets,
    .paintDroplets = optimised::paintDroplets,
    .moveSparks = optimised::moveSparks,
    .plotSparks = optimised::plotSparks,
    .planTongues = optimised::planTongues,
    .sortDiscs =
        [](const HeatCanvas& canvas, std::span<const optimised::DiscStamps::Placed> placed,
           optimised::DiscBands& bands) { bands.sort(canvas, placed, optimised::DiscBands::bandRowsFor(canvas)); },
    .drawDiscs = optimised::drawDiscBands,
    .drawRandomCooling = optimised::drawRandomCooling,
    .paintHeatPass = optimised::paintHeatPass,
};

constexpr StageKernels optimisedKernels{
    .maskOncePerFrame = true,
    .split = &optimisedSplit,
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
    .updateDroplets = optimised::updateDroplets,
    .updateSparks = optimised::updateSparks,
    .updateTongues =
        [](const HeatCanvas& canvas, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
           const SpawnArea& area, Random& random, KernelWorkspace& workspace) {
            optimised::updateTongues(canvas, tongues, density, motion, area, random, workspace.discStamps,
                                     workspace.lanes);
        },
    .propagateHeat =
        [](std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
           int planeHeight, const HeatPassInputs& inputs, Random& random, KernelWorkspace& workspace) {
            // On one lane the pass is not cut in two: the parts' row copies would be for nothing.
            optimised::Share share;
            if (workspace.lanes.count() == 2)
                share = [&](const std::function<void(int, int)>& work) { workspace.lanes.run(work); };
            optimised::paintHeatPass(heatPlane, dropletPlane, planeWidth, planeHeight, inputs,
                                     optimised::drawRandomCooling(inputs, random), share);
        },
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
};

} // namespace

const StageKernels& StageKernels::of(RenderPath path)
{
    return path == RenderPath::optimised ? optimisedKernels : referenceKernels;
}

} // namespace torvik
