#include "renderer/FlameRenderer.h"

#include "renderer/Droplets.h"
#include "renderer/FlameCompositing.h"
#include "renderer/FlameTongues.h"
#include "renderer/Glow.h"
#include "renderer/HeatPropagation.h"
#include "renderer/MaskExtraction.h"
#include "renderer/Numbers.h"
#include "renderer/Sparks.h"
#include "renderer/TransitionCutOut.h"
#include "renderer/optimised/Droplets.h"
#include "renderer/optimised/FlameCompositing.h"
#include "renderer/optimised/Glow.h"
#include "renderer/optimised/HeatPropagation.h"
#include "renderer/optimised/MaskExtraction.h"
#include "renderer/optimised/Sparks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <span>

namespace torvik {

namespace {

constexpr int warmUpPasses = 30;
constexpr int sparkUpdatesPerStep = 12;

// Rows and columns of the margin that no step may keep heat in: what
// propagation carries there would otherwise pile up at the frame's edges.
void clearBorders(std::span<std::uint8_t> heat, int planeWidth, int planeHeight)
{
    auto clearRow = [&](int row) {
        std::fill_n(heat.begin() + std::ptrdiff_t(row) * planeWidth, planeWidth, std::uint8_t(0));
    };
    for (int row : {0, 1, 2, planeHeight - 2, planeHeight - 1})
        clearRow(row);
    for (int row = 0; row <= planeHeight - 2; ++row) {
        const auto start = heat.begin() + std::ptrdiff_t(row) * planeWidth;
        start[0] = 0;
        start[1] = 0;
        start[planeWidth - 2] = 0;
        start[planeWidth - 1] = 0;
    }
}

// In thins a copy of the mask into the contour plane; Contour thins the mask
// itself; the others use the whole mask.
void refreshContour(const FilterParameters& parameters, std::span<std::uint8_t> mask, std::span<std::uint8_t> contour,
                    int width, int height)
{
    if (parameters.maskType == maskIn) {
        std::copy(mask.begin(), mask.end(), contour.begin());
        extractContour(contour, width, height);
    } else if (parameters.maskType == maskContour) {
        extractContour(mask, width, height);
    }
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
                                const std::uint8_t* source, int rowStride)
{
    if (width <= 0 || height <= 0 || rowStride < width || destination == nullptr || source == nullptr ||
        !buffers.fit(width, height))
        return;
    const std::size_t frameBytes = 4 * std::size_t(rowStride) * std::size_t(height);
    const std::span<std::uint8_t> destinationFrame(destination, frameBytes);
    const std::span<const std::uint8_t> sourceFrame(source, frameBytes);

    buildColorTable(parameters, ramp, colorTable);

    const bool optimisedPath = path == RenderPath::optimised;
    const Transition transition = Transition::of(parameters);
    // The optimised compositing clears the frame in the same sweep.
    const bool clearLater = optimisedPath && !transition.active;
    if (transition.active) {
        // At either end of the phase the frame is the source or nothing, and
        // the simulation waits.
        if (!cutOutDestination(destinationFrame, sourceFrame, width, height, rowStride, transition,
                               parameters.useAlphaChannel != 0))
            return;
    } else if (!clearLater) {
        // The flame layer is produced on a fully transparent black frame.
        std::fill(destinationFrame.begin(), destinationFrame.end(), std::uint8_t(0));
    }

    const int planeWidth = WorkBuffers::planeWidth(width);
    const int planeHeight = WorkBuffers::planeHeight(height);
    // Only In reads the contour plane.
    Plane contourPlane;
    try {
        if (!optimisedPath || parameters.maskType == maskIn)
            contourPlane.assign(buffers.maskPlane.size(), 0);
    } catch (const std::bad_alloc&) {
        if (clearLater)
            std::fill(destinationFrame.begin(), destinationFrame.end(), std::uint8_t(0));
        return;
    }

    const int sparkRise = sparkRiseOf(parameters.sparkHeight, height);
    const int flameSteps = flameStepsOf(parameters.velocity, buffers.velocityAccumulator);
    const FireOffset offset = fireOffset(parameters.rotationTilt, parameters.rotationAngle, planeWidth, planeHeight);

    const std::span<std::uint8_t> mask(buffers.maskPlane);
    const std::span<std::uint8_t> contour(contourPlane);
    const std::span<std::uint8_t> heat(buffers.heatPlane);
    const std::span<std::uint8_t> droplets(buffers.dropletPlane);
    const MaskInputs maskInputs{parameters.invert != 0, parameters.useAlphaChannel != 0, transition};
    auto extractFrameMask = [&] {
        if (optimisedPath)
            optimised::extractMask(sourceFrame, width, height, mask, maskInputs, lanes);
        else
            extractMask(sourceFrame, width, height, mask, maskInputs);
    };

    // The compositor tests the mask of the last step, so a frame without a
    // step shows an empty one; the contour stays for the warm-up. Only the
    // warm-up of In reads that contour, so otherwise the work is skipped.
    if (!optimisedPath || (parameters.maskType == maskIn && buffers.warmUpPending)) {
        extractFrameMask();
        refreshContour(parameters, mask, contour, width, height);
    }
    std::fill(mask.begin(), mask.end(), std::uint8_t(0));

    // Particles respawn on the contour for In, on the whole mask otherwise;
    // seeding always uses the whole mask.
    const std::span<const std::uint8_t> sourceMask = parameters.maskType == maskIn ? contour : mask;
    SpawnArea seedArea{planeWidth, planeHeight - 1, mask, maskInputs.transition, sparkRise};
    SpawnArea respawnArea = seedArea;
    respawnArea.mask = sourceMask;
    // Spawning skips its tries on a mask with nothing on it; told after
    // every change of the masks.
    auto noteEmptyMasks = [&] {
        seedArea.maskEmpty = maskIsEmpty(mask);
        respawnArea.maskEmpty = sourceMask.data() == mask.data() ? seedArea.maskEmpty : maskIsEmpty(sourceMask);
    };
    noteEmptyMasks();
    const HeatCanvas canvas{planeWidth, height + 4, sourceMask, heat, offset.x, offset.y};
    const TongueMotion motion{parameters.turbulence, parameters.amplitude, parameters.speckle};
    const HeatPassInputs pass{parameters.oxygen, parameters.turbulence, parameters.flameDirection,
                              parameters.useDroplet != 0};

    auto seedBoth = [&] {
        seedParticles(tongueList, parameters.density, seedArea, random);
        seedParticles(sparkList, parameters.sparkDensity, seedArea, random);
    };
    const DropInputs drops{parameters.dropSize, parameters.dropDensity, offset.x, offset.y};

    auto burn = [&] {
        if (parameters.useSpark)
            for (int update = 0; update < sparkUpdatesPerStep; ++update) {
                if (optimisedPath)
                    optimised::updateSparks(canvas, sparkList, parameters.sparkDensity, parameters.sparkChaos,
                                            respawnArea, random);
                else
                    updateSparks(canvas, sparkList, parameters.sparkDensity, parameters.sparkChaos, respawnArea,
                                 random);
            }
        if (optimisedPath) {
            optimised::updateTongues(canvas, tongueList, parameters.density, motion, respawnArea, random, discStamps,
                                     lanes);
            optimised::propagateHeat(heat, droplets, planeWidth, planeHeight, pass, random);
        } else {
            updateTongues(canvas, tongueList, parameters.density, motion, respawnArea, random);
            propagateHeat(heat, droplets, planeWidth, planeHeight, pass, random);
        }
    };

    if (buffers.warmUpPending) {
        std::fill(heat.begin(), heat.end(), std::uint8_t(0));
        std::fill(droplets.begin(), droplets.end(), std::uint8_t(0));
        buffers.warmUpPending = false;
        random.seed(0);
        extractFrameMask();
        noteEmptyMasks();
        clearParticles(tongueList, parameters.density);
        clearParticles(sparkList, parameters.sparkDensity);
        seedBoth();
        // Without birth the fire is burnt in before the first frame shows.
        if (!parameters.birth)
            for (int pass = 0; pass < warmUpPasses; ++pass)
                burn();
    }

    for (int step = 0; step < flameSteps; ++step) {
        // Extraction only ever writes the same cells with the same values,
        // and the contour undoes only cells it wrote, so every step after
        // the first would make the very planes that are already there.
        if (step == 0 || !optimisedPath) {
            extractFrameMask();
            refreshContour(parameters, mask, contour, width, height);
            noteEmptyMasks();
        }
        // Drops always fall from the whole mask, whatever the mask type.
        if (parameters.useDroplet) {
            if (optimisedPath)
                optimised::updateDroplets(planeWidth, height + 4, mask, droplets, drops, random);
            else
                updateDroplets(planeWidth, height + 4, mask, droplets, drops, random);
        }
        burn();
        if (buffers.reseedPending) {
            seedBoth();
            buffers.reseedPending = false;
        }
        clearBorders(heat, planeWidth, planeHeight);
    }

    const CompositeInputs composite{parameters.maskType, parameters.alpha, parameters.useGlow != 0};
    if (optimisedPath)
        optimised::composeFlames(destinationFrame, width, height, rowStride, heat, mask, colorTable, composite,
                                 clearLater, lanes);
    else
        composeFlames(destinationFrame, width, height, rowStride, heat, mask, colorTable, composite);
    // Without its buffers the frame goes out as composed, without the glow.
    if (parameters.useGlow) {
        const GlowInputs glow{parameters.glowSize, parameters.glowVolume, parameters.glowColor};
        if (optimisedPath)
            optimised::renderGlow(destinationFrame, width, height, rowStride, heat, glow, lanes);
        else
            renderGlow(destinationFrame, width, height, rowStride, heat, glow);
    }
}

} // namespace torvik
