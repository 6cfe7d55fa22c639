#pragma once

// Flame tongues are the fire's fuel: each sits on a mask cell, slowly circles
// its birth place and paints a graded disc of heat at every update, which
// heat propagation then drags up into flames.

#include "renderer/Particles.h"
#include "renderer/Random.h"

#include <cstdint>
#include <span>

namespace torvik {

// Where particles draw heat: a columns by b rows of the heat plane, clipped
// to the mask at the particle's own cells and written offsetX, offsetY away.
struct HeatCanvas {
    int a = 0;
    int b = 0;
    std::span<const std::uint8_t> mask;
    std::span<std::uint8_t> heat;
    int offsetX = 0;
    int offsetY = 0;
};

struct TongueMotion {
    std::uint8_t turbulence = 0; // how fast a tongue circles
    std::uint8_t amplitude = 0;  // how far
    std::uint8_t speckle = 0;    // disc size
};

// Paint v at (x, y) + offset if (x, y) is a mask cell and the target is
// cooler than v's distance from 155, the heat of full brightness.
void plotHeat(int x, int y, int v, const HeatCanvas& canvas);

// A graded disc around (cx, cy): rings n = 2 × (radius mod 256) down to 1,
// ring n reaching n cells, with values from 254 at the rim falling toward
// 127; the centre itself is never plotted.
void drawHeatDisc(const HeatCanvas& canvas, int radius, int cx, int cy);

// One update of the first 10 × density tongues: living ones move and draw,
// dead ones are born again on the area's mask.
void updateTongues(const HeatCanvas& canvas, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                   const SpawnArea& area, Random& random);

} // namespace torvik
