#pragma once

// The sparks of renderer/Sparks.h, four at a time, or eight from the AVX2
// vector level on, with their sines from a table. A spark climbs a quarter
// row per update from a whole origin row and lands on whole columns, so the
// sum its sway's phase grows from is a whole number of quarters; for a given
// chaos and plane height the sine is then a function of that whole number,
// and a table of the library's own results, filled as they are first asked
// for, gives exactly the sine the library would. A sum that is not a whole
// number of quarters, or lies outside the table, asks the library.
//
// Motion and births never read the heat plane, and every plot paints the same
// heat, so an update splits into moving the sparks (with all its draws),
// which lists the cells to paint, and painting them.

#include "renderer/Sparks.h"

#include <cstdint>
#include <span>
#include <vector>

namespace torvik::optimised {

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
