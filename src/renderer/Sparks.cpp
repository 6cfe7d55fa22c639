/*
 * Moves each active spark by one update: a dead record is born again instead of moving, while a
 * living one climbs, sways about its origin column and is plotted into the heat canvas.
 */
#include "renderer/Sparks.h"

#include "renderer/Numbers.h"

#include <cmath>
#include <cstddef>

namespace torvik {

void updateSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                  const SpawnArea& area, Random& random)
{
    const float chaos = float(sparkChaos);
    for (int i = 0; i < activeParticles(sparkDensity); ++i) {
        Particle& s = sparks[std::size_t(i)];
        // A drawn life is whole and drops by 0.5 each update, so it reaches exactly 0.
        if (s.life == 0.0f) {
            spawnParticle(area, i, sparks, random);
            continue;
        }
        const SparkClimb climb = climbSpark(s, area.lifeRange, chaos, canvas.rows);
        // Neighbouring sparks sway in opposite senses.
        const double sway = std::sin(double(climb.arg)) * double(climb.amp);
        s.column = truncToInt(i % 2 == 1 ? double(s.originColumn) + sway : double(s.originColumn) - sway);
        plotSpark(canvas, s);
    }
}

} // namespace torvik
