#pragma once

// Sparks are single hot dots that rise from the mask, swaying from side to
// side; heat propagation then carries and blurs them like any other heat.

#include "renderer/FlameTongues.h"
#include "renderer/Numbers.h"
#include "renderer/Particles.h"
#include "renderer/Random.h"

#include <cstddef>
#include <cstdint>

namespace torvik {

// The heat of a plotted spark.
constexpr std::uint8_t sparkHeat = 200;

// A living spark's climb of one update: it rises a quarter row; its sway
// has amplitude amp (growing while the spark is young, shrinking as it dies)
// and phase arg, the sine of which moves it from its origin column.
struct SparkClimb {
    float arg;
    float amp;
};

inline SparkClimb climbSpark(Particle& s, int sparkRise, float chaos, int rows)
{
    const float k = float(sparkRise) / 5000.0f;
    const float age = s.initialLife - s.life;
    float amp = float(sparkRise >> 1) < s.life ? k * s.life : k * (float(sparkRise) - s.life);
    if (age < 50.0f)
        amp = amp * age / 50.0f;
    s.row += 0.25f;
    return {(s.row - float(s.originRow) + float(s.column)) * chaos / float(rows * 10), amp};
}

// A spark at its new place: half a unit of life less, and plotted at the
// canvas offset when both it and its target lie on the plane.
inline void plotSpark(const HeatCanvas& canvas, Particle& s)
{
    s.life -= 0.5f;
    if (s.row >= 0.0f && s.row < float(canvas.rows) && s.column >= 0 && s.column < canvas.columns) {
        const long tx = long(s.column) + canvas.offsetX;
        const int ty = truncToInt(float(canvas.offsetY) + s.row);
        if (tx >= 0 && tx < canvas.columns && ty >= 0 && ty < canvas.rows)
            canvas.heat[std::size_t(ty) * std::size_t(canvas.columns) + std::size_t(tx)] = sparkHeat;
    }
}

// One update of the first 10 × sparkDensity sparks: each climbs a quarter
// row, sways with a frequency of sparkChaos, loses half a unit of life and
// is plotted at the canvas offset without a mask test; dead ones are born
// again on the area's mask (and neither move nor show in that update). The
// area's lifeRange (sparkRise) bounds how high a spark climbs.
void updateSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                  const SpawnArea& area, Random& random);

} // namespace torvik
