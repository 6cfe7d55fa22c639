#pragma once

// The kernels a frame is rendered with, one set per render path: the
// reference stages written as the algorithm reads, and the optimised ones
// that must give the same bytes. The frame pipeline (FlameRenderer) is
// written once and calls whichever set its path chose; a faster kernel joins
// a set by taking the place of one of its entries, and a shortcut only one
// set may take is a property of that set.

#include "renderer/ColorTable.h"
#include "renderer/Droplets.h"
#include "renderer/FlameCompositing.h"
#include "renderer/FlameTongues.h"
#include "renderer/Glow.h"
#include "renderer/HeatPropagation.h"
#include "renderer/MaskExtraction.h"
#include "renderer/Particles.h"
#include "renderer/Random.h"
#include "renderer/TransitionCutOut.h"
#include "renderer/optimised/Droplets.h"
#include "renderer/optimised/FlameTongues.h"
#include "renderer/optimised/Lanes.h"
#include "renderer/optimised/Sparks.h"

#include <cstdint>
#include <span>
#include <vector>

namespace torvik {

// Which stages render: the optimised kernels, or the plain ones written as
// the algorithm reads, which they must match byte for byte.
enum class RenderPath { optimised, reference };

// What kernels keep between calls, owned by the renderer: the lanes the
// optimised kernels share their work over and the disc stamps made so far.
// A kernel that needs state of its own adds it here.
struct KernelWorkspace {
    optimised::Lanes& lanes;
    optimised::DiscStamps& discStamps;
};

// The stages of a step split in two, for steps planned on one lane while
// the other paints (optimised/StepHandover.h): the draws and motion, which
// read neither the heat nor the drops, and the painting of what they chose.
// Each pair gives what the whole stage gives.
struct SplitStages {
    void (*planDroplets)(int columns, int rows, const DropInputs& inputs, Random& random,
                         std::vector<optimised::DropRectangle>& drops);
    void (*paintDroplets)(int columns, int rows, std::span<const std::uint8_t> maskPlane,
                          std::span<std::uint8_t> dropletPlane, const DropInputs& inputs,
                          std::span<const optimised::DropRectangle> drops);
    void (*moveSparks)(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity,
                       std::uint8_t sparkChaos, const SpawnArea& area, Random& random, optimised::SparkPlots& plots);
    void (*plotSparks)(std::span<std::uint8_t> heat, std::span<const std::uint32_t> plots);
    void (*planTongues)(int columns, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                        const SpawnArea& area, Random& random, optimised::DiscStamps& stamps,
                        std::vector<optimised::DiscStamps::Placed>& placed);
    void (*sortDiscs)(const HeatCanvas& canvas, std::span<const optimised::DiscStamps::Placed> placed,
                      optimised::DiscBands& bands);
    void (*drawDiscs)(const HeatCanvas& canvas, std::span<const optimised::DiscStamps::Placed> placed,
                      const optimised::DiscBands& bands, std::atomic<int>& nextBand, optimised::OpenCells& open);
    std::uint8_t (*drawRandomCooling)(const HeatPassInputs& inputs, Random& random);
    void (*paintHeatPass)(std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
                          int planeHeight, const HeatPassInputs& inputs, std::uint8_t randomCooling,
                          const optimised::Share& share);
};

// Frames reach the kernels as a span over their memory and a rowStride,
// laid out as FrameLayout.h says: a negative stride is a frame stored
// top-down. The channel order is the renderer's business alone: the colours
// it hands in are already in the frames' order.
struct StageKernels {
    // Mask work whose result nobody reads is skipped: the mask and contour
    // are extracted on the first step of a frame only (extraction writes the
    // same cells with the same values every step, and the contour undoes
    // only cells it wrote), and the contour plane is made only where In
    // reads it.
    bool maskOncePerFrame = false;
    // Where the set has them, its step stages split in two, so that on two
    // lanes the steps of a frame are planned and painted side by side.
    const SplitStages* split = nullptr;

    // The destination cut for a transition (TransitionCutOut.h).
    bool (*cutOutDestination)(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, int width,
                              int height, int rowStride, const Transition& transition, bool useAlphaChannel,
                              KernelWorkspace& workspace);
    // Source pixels into the mask plane (MaskExtraction.h).
    void (*extractMask)(std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
                        const MaskInputs& inputs, KernelWorkspace& workspace);
    // Thin a mask plane to its outline, in place (MaskExtraction.h).
    void (*extractContour)(std::span<std::uint8_t> plane, int width, int height, KernelWorkspace& workspace);
    // Drops born on the mask and falling one row (Droplets.h).
    void (*updateDroplets)(int columns, int rows, std::span<const std::uint8_t> maskPlane,
                           std::span<std::uint8_t> dropletPlane, const DropInputs& inputs, Random& random);
    // One update of the sparks (Sparks.h).
    void (*updateSparks)(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity,
                         std::uint8_t sparkChaos, const SpawnArea& area, Random& random);
    // One update of the flame tongues (FlameTongues.h).
    void (*updateTongues)(const HeatCanvas& canvas, ParticleList& tongues, std::uint8_t density,
                          const TongueMotion& motion, const SpawnArea& area, Random& random,
                          KernelWorkspace& workspace);
    // One pass of heat propagation (HeatPropagation.h).
    void (*propagateHeat)(std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
                          int planeHeight, const HeatPassInputs& inputs, Random& random, KernelWorkspace& workspace);
    // The flames onto the destination (FlameCompositing.h). With
    // frameCleared the destination counts as fully transparent black
    // whatever it holds, and every byte of its rows ends up written.
    void (*composeFlames)(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                          std::span<const std::uint8_t> heatPlane, std::span<const std::uint8_t> maskPlane,
                          const ColorTable& colorTable, const CompositeInputs& inputs, bool frameCleared,
                          KernelWorkspace& workspace);
    // The glow over the composed frame (Glow.h); false, the destination
    // untouched, when its buffers cannot be had.
    bool (*renderGlow)(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                       std::span<const std::uint8_t> heatPlane, const GlowInputs& inputs, KernelWorkspace& workspace);

    // The set of a render path.
    static const StageKernels& of(RenderPath path);
};

} // namespace torvik
