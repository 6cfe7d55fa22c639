#pragma once

// The sparks of renderer/Sparks.h with a quicker sine. A spark's sway only
// matters through the whole column it lands on, so a sine that is known to
// be within a hair of the library's gives the same column whenever the
// swayed position is not within that hair of a whole number; only then is
// the library asked.

#include "renderer/Sparks.h"

#include <cstdint>
#include <span>
#include <vector>

namespace torvik::optimised {

// sin(x) to within sineTolerance for |x| <= sineRange.
constexpr double sineRange = 1.0e4;
constexpr double sineTolerance = 1.0e-12;
double approximateSine(double x);

// The whole column of origin ± sin(arg) × amp, exactly as the library's sine
// gives it, given approximateSine(arg).
int swayedColumn(std::int32_t originColumn, float arg, float amp, bool positive, double approximateSineOfArg);

// Cells (heat-plane indices, row * columns + column) a spark update paints, in order.
using SparkPlots = std::vector<std::uint32_t>;

// Motion, births and the random draws of one update; appends the cells to paint
// to plots (not cleared). Reads canvas geometry and the spawn area only, never canvas.heat.
void moveSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                const SpawnArea& area, Random& random, SparkPlots& plots);

// Paints sparkHeat at each cell of plots, in order.
void plotSparks(std::span<std::uint8_t> heat, std::span<const std::uint32_t> plots);

// The same bytes, records and draws as torvik::updateSparks: moveSparks then
// plotSparks.
void updateSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                  const SpawnArea& area, Random& random);

} // namespace torvik::optimised
