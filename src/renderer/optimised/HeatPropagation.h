#pragma once

// The heat pass of renderer/HeatPropagation.h worked a row at a time.
//
// The in-place pass reads, at each visited cell, only cells that are still
// as they were, the one neighbour along the row that was visited just
// before (and so is cooled), and for left and right the finished row below.
// A whole row can therefore be cooled at once and its targets averaged at
// once: for the up and down directions from unchanged rows alone, for left
// and right after the row below is done.

#include "renderer/HeatPropagation.h"
#include "renderer/optimised/Lanes.h"

namespace torvik::optimised {

// The one draw of a pass: its random cooling, which is all the pass takes
// from the generator.
std::uint8_t drawRandomCooling(const HeatPassInputs& inputs, Random& random);

// A pass with its random cooling already drawn. Given a share, the
// directions that carry heat to another row visit their rows in two parts,
// one on each lane it offers; left and right carry each row into the next
// and stay on one.
void paintHeatPass(std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
                   int planeHeight, const HeatPassInputs& inputs, std::uint8_t randomCooling, const Share& share = {});

// The same bytes and the same draw as torvik::propagateHeat.
void propagateHeat(std::span<std::uint8_t> heatPlane, std::span<const std::uint8_t> dropletPlane, int planeWidth,
                   int planeHeight, const HeatPassInputs& inputs, Random& random);

} // namespace torvik::optimised
