#pragma once

// A soft halo of one colour around the fire: the heat is averaged over
// square blocks, the block grid is smoothed back up to full size with a
// quadratic spline, and the glow colour is blended in by the smoothed heat.

#include "effect/FilterParameters.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace torvik {

struct GlowInputs {
    std::uint8_t glowSize = 0;   // blocks are glowSize + 2 pixels square
    std::uint8_t glowVolume = 0; // 127 makes a fully hot area fully tinted
    Colour glowColor = 0;
};

// The quadratic B-spline shifted by half a unit, at u − j.
float splineKernel(int j, float u);

// Row r of t weights for tap r, at the positions (i + 2) / t.
using SplineWeights = std::array<std::vector<float>, 3>;
SplineWeights splineWeights(int t);

// Block (k, n) of the heat plane of a width × height picture, averaged over
// its hot cells, goes to cell (k + 2, n + 2) of a cw-column grid.
void blockAverages(std::span<const std::uint8_t> heatPlane, int width, int height, int t, std::span<std::uint8_t> grid,
                   int cw);

// Smooth the grid (cw × ch blocks) up to t pixels a block into a plane of
// cw × t columns; only blocks 2 to cw − 3 and 2 to ch − 3 are written.
void upsampleGrid(std::span<const std::uint8_t> grid, int cw, int ch, int t, std::span<std::uint8_t> smooth,
                  const SplineWeights& weights);

// A frame's glow buffers: blocks of t pixels, the cw × ch grid of their
// averages, its smoothed picture and the spline weights.
struct GlowGrids {
    int t = 0;
    int cw = 0;
    int ch = 0;
    std::vector<std::uint8_t> grid;
    std::vector<std::uint8_t> smooth;
    SplineWeights weights;
};

// The zeroed buffers of a width × height frame; false when memory runs out.
bool makeGlowGrids(int width, int height, std::uint8_t glowSize, GlowGrids& grids);

// Tint the destination by the glow of the heat plane. Returns false, with
// the destination untouched, when its buffers cannot be had.
bool renderGlow(std::span<std::uint8_t> destination, int width, int height, int rowStride,
                std::span<const std::uint8_t> heatPlane, const GlowInputs& inputs);

} // namespace torvik
