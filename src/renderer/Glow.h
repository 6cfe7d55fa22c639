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

// Row r of blockSize weights for tap r, at the positions (i + 2) / blockSize.
using SplineWeights = std::array<std::vector<float>, 3>;
SplineWeights splineWeights(int blockSize);

// Block (k, n) of the heat plane of a width × height picture, averaged over
// its hot cells, goes to cell (k + 2, n + 2) of a grid gridColumns wide.
void blockAverages(std::span<const std::uint8_t> heatPlane, int width, int height, int blockSize,
                   std::span<std::uint8_t> grid, int gridColumns);

// Smooth the grid (gridColumns × gridRows blocks) up to blockSize pixels a
// block into a plane of gridColumns × blockSize columns; only blocks 2 to
// gridColumns − 3 and 2 to gridRows − 3 are written.
void upsampleGrid(std::span<const std::uint8_t> grid, int gridColumns, int gridRows, int blockSize,
                  std::span<std::uint8_t> smooth, const SplineWeights& weights);

// A frame's glow buffers: blocks of blockSize pixels, the grid of their
// averages, its smoothed picture and the spline weights.
struct GlowGrids {
    int blockSize = 0;
    int gridColumns = 0;
    int gridRows = 0;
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
