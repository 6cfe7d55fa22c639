#pragma once

// Sparks are single hot dots that rise from the mask, swaying from side to
// side; heat propagation then carries and blurs them like any other heat.

#include "renderer/FlameTongues.h"
#include "renderer/Particles.h"
#include "renderer/Random.h"

#include <cstdint>

namespace torvik {

// The heat of a plotted spark.
constexpr std::uint8_t sparkHeat = 200;

// One update of the first 10 × sparkDensity sparks: each climbs a quarter
// row, sways with a frequency of sparkChaos, loses half a unit of life and
// is plotted at the canvas offset without a mask test; dead ones are born
// again on the area's mask (and neither move nor show in that update). The
// area's lifeRange (sparkRise) bounds how high a spark climbs.
void updateSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                  const SpawnArea& area, Random& random);

} // namespace torvik
