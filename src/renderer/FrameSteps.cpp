/*
 * Builds each simulation step from its stages. refreshMask extracts the source's mask, thinning it
 * or a copy of it to a contour. noteEmptyMasks records which masks are empty so spawning can skip
 * them. burn moves sparks and tongues, then propagates heat. clearBorders zeroes the plane's
 * margin. referenceSteps runs these stages in that order for each step; a burn-only step skips the
 * mask, the drops, the reseed and the border clearing.
 */
#include "renderer/FrameSteps.h"

#include "renderer/Droplets.h"
#include "renderer/FlameTongues.h"
#include "renderer/HeatPropagation.h"
#include "renderer/MaskExtraction.h"
#include "renderer/Sparks.h"

#include <algorithm>
#include <cstddef>

namespace torvik {

void refreshMask(FrameContext& frame)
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

void noteEmptyMasks(FrameContext& frame)
{
    frame.seedArea.maskEmpty = maskIsEmpty(frame.mask);
    // When the respawn area shares the frame mask's storage, its emptiness is already known, so
    // the mask is scanned only once.
    frame.respawnArea.maskEmpty = frame.respawnArea.mask.data() == frame.mask.data()
                                      ? frame.seedArea.maskEmpty
                                      : maskIsEmpty(frame.respawnArea.mask);
}

void seedTonguesAndSparks(const FrameContext& frame, StepState& state)
{
    seedParticles(state.tongues, frame.parameters.density, frame.seedArea, state.random);
    seedParticles(state.sparks, frame.parameters.sparkDensity, frame.seedArea, state.random);
}

void clearBorders(std::span<std::uint8_t> heat, const PlaneGeometry& geometry)
{
    const int planeWidth = geometry.planeWidth();
    const int planeHeight = geometry.planeHeight();
    auto clearRow = [&](int row) {
        std::fill_n(heat.begin() + std::ptrdiff_t(geometry.cellOf(0, row)), planeWidth, std::uint8_t(0));
    };
    // Three rows at the start and two at the end are cleared whole. The column pass below stops
    // before the last row, which is already clear.
    for (int row : {0, 1, 2, planeHeight - 2, planeHeight - 1})
        clearRow(row);
    for (int row = 0; row <= planeHeight - 2; ++row)
        for (int column : {0, 1, planeWidth - 2, planeWidth - 1})
            heat[geometry.cellOf(column, row)] = 0;
}

namespace {

// Sparks and tongues draw their heat, and the heat moves on.
void burn(const FrameContext& frame, StepState& state)
{
    const FilterParameters& parameters = frame.parameters;
    // Sparks move sparkUpdatesPerStep times each step and tongues once; heat propagates once,
    // after both have drawn.
    if (parameters.useSpark)
        for (int update = 0; update < sparkUpdatesPerStep; ++update)
            updateSparks(frame.canvas, state.sparks, parameters.sparkDensity, parameters.sparkChaos, frame.respawnArea,
                         state.random);
    updateTongues(frame.canvas, state.tongues, parameters.density, frame.motion, frame.respawnArea, state.random);
    propagateHeat(frame.heat, frame.droplets, frame.geometry.planeWidth(), frame.geometry.planeHeight(), frame.pass,
                  state.random);
}

} // namespace

void referenceSteps(FrameContext& frame, StepState& state, int count, StepKind kind)
{
    for (int step = 0; step < count; ++step) {
        if (kind == StepKind::burn) {
            burn(frame, state);
            continue;
        }
        refreshMask(frame);
        // Drops always fall from the whole mask, whatever the mask type.
        if (frame.parameters.useDroplet)
            updateDroplets(frame.geometry.planeWidth(), frame.geometry.particleRows(), frame.mask, frame.droplets,
                           frame.drops, state.random);
        burn(frame, state);
        // Seeding follows the burn and uses the mask extracted in this step. The flag is cleared
        // so a requested reseed happens once.
        if (state.reseedPending) {
            seedTonguesAndSparks(frame, state);
            state.reseedPending = false;
        }
        // Burn-only steps continue before reaching this line, so any heat they carry into the
        // margin stays there until the next full step.
        clearBorders(frame.heat, frame.geometry);
    }
}

} // namespace torvik
