#pragma once

// The pieces every path's steps are made of, and the reference path's
// steps: each stage in turn, as the algorithm reads.

#include "renderer/PlaneGeometry.h"
#include "renderer/StageKernels.h"

#include <cstdint>
#include <span>

namespace torvik {

// Each step moves the sparks this many times.
constexpr int sparkUpdatesPerStep = 12;

// The mask of the frame's source, thinned to its contour as the mask type
// asks.
void refreshMask(FrameContext& frame);

// Spawning skips its tries on a mask with nothing on it, so it is told after
// every change of the masks.
void noteEmptyMasks(FrameContext& frame);

// Tongues and sparks born anew on the whole mask.
void seedTonguesAndSparks(const FrameContext& frame, StepState& state);

// Rows and columns of the margin that no step may keep heat in: what
// propagation carries there would otherwise pile up at the frame's edges.
void clearBorders(std::span<std::uint8_t> heat, const PlaneGeometry& geometry);

// count reference steps (or burns), one after another on the calling thread,
// each extracting the mask anew.
void referenceSteps(FrameContext& frame, StepState& state, int count, StepKind kind);

} // namespace torvik
