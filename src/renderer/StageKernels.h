#pragma once

// The kernels a frame is rendered with, one set per render path: the
// reference stages written as the algorithm reads, and the optimised ones
// that must give the same bytes. The frame pipeline (FlameRenderer) is
// written once and calls whichever set its path chose; a faster kernel joins
// a set by taking the place of one of its entries, and a shortcut only one
// set may take is a property of that set.
//
// This is all the pipeline knows of the optimised path: its set and its
// step runner are filled in under optimised/, which the pipeline never
// includes.

#include "effect/FilterParameters.h"
#include "renderer/ColorTable.h"
#include "renderer/Droplets.h"
#include "renderer/FlameCompositing.h"
#include "renderer/FlameTongues.h"
#include "renderer/Glow.h"
#include "renderer/HeatPropagation.h"
#include "renderer/MaskExtraction.h"
#include "renderer/Particles.h"
#include "renderer/PlaneGeometry.h"
#include "renderer/Random.h"
#include "renderer/TransitionCutOut.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace torvik {

// Which stages render: the optimised kernels, or the plain ones written as
// the algorithm reads, which they must match byte for byte.
enum class RenderPath { optimised, reference };

// How a renderer spreads its frames over the lanes: as measured best for
// each frame's size and steps; on the calling thread alone; with the rows of
// every pass split over two lanes, the steps side by side only where
// measured; or on two lanes wherever the work splits. Tests use the last
// two to split small frames.
enum class LaneUse : std::uint8_t { measured, oneLane, rowsOnTwoLanes, twoLanes };

// The lanes a frame's kernels share their work over and what the steps keep
// between frames, handed out by the step runner (optimised/StepPipeline.h).
// The reference kernels take it and leave it alone.
struct KernelWorkspace;

struct StageKernels;

// What the stages of one frame share, worked out once before the first.
struct FrameContext {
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

// What the steps carry from one to the next beside the planes.
struct StepState {
    ParticleList& tongues;
    ParticleList& sparks;
    Random& random;
    // Raised when the particles must be born again; the next whole step
    // reseeds them and lowers it.
    bool& reseedPending;
};

// Whole steps of a frame, or the burns that a warm-up repeats: sparks,
// tongues and the heat pass alone, over the mask as it is.
enum class StepKind : std::uint8_t { whole, burn };

// Frames reach the kernels as a span over their memory and a rowStride,
// laid out as FrameLayout.h says: a negative stride is a frame stored
// top-down. The channel order is the renderer's business alone: the colours
// it hands in are already in the frames' order.
struct StageKernels {
    // Mask work whose result nobody reads is skipped: the steps extract the
    // mask and contour on the first step of a frame only (extraction writes
    // the same cells with the same values every step, and the contour
    // undoes only cells it wrote), and the contour plane is made only where
    // In reads it.
    bool maskOncePerFrame = false;

    // The destination cut for a transition (TransitionCutOut.h).
    bool (*cutOutDestination)(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source, int width,
                              int height, int rowStride, const Transition& transition, bool useAlphaChannel,
                              KernelWorkspace& workspace);
    // Source pixels into the mask plane (MaskExtraction.h).
    void (*extractMask)(std::span<const std::uint8_t> source, int width, int height, std::span<std::uint8_t> plane,
                        const MaskInputs& inputs, KernelWorkspace& workspace);
    // Thin a mask plane to its outline, in place (MaskExtraction.h).
    void (*extractContour)(std::span<std::uint8_t> plane, int width, int height, KernelWorkspace& workspace);
    // count steps of a frame, in order, each giving the bytes, records and
    // draws of the reference step (FrameSteps.h); whole steps extract the
    // mask as maskOncePerFrame says.
    void (*runSteps)(FrameContext& frame, StepState& state, int count, StepKind kind);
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
    // The flame layer laid over the source pixel by pixel (LayerOver.h).
    void (*layOver)(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source,
                    KernelWorkspace& workspace);

    // The set of a render path.
    static const StageKernels& of(RenderPath path);
};

// The optimised set, filled in with its kernels (optimised/OptimisedKernels.cpp).
const StageKernels& optimisedStageKernels();

// Where a renderer's frames run: the workspace each frame's kernels get,
// chosen by the frame's size and steps. One runner serves either path.
class StepRunner {
  public:
    virtual ~StepRunner() = default;

    // The workspace of a frame of so many plane cells; manySteps when its
    // kernels run more than one step (or a warm-up) before composing. Steps
    // go on two lanes at once only where the workspace has two.
    virtual KernelWorkspace& workspace(std::size_t cells, bool manySteps, LaneUse use) = 0;

    // The optimised path's runner (optimised/StepPipeline.h).
    static std::unique_ptr<StepRunner> make();
};

} // namespace torvik
