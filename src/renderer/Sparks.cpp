#include "renderer/Sparks.h"

#include "renderer/Numbers.h"

#include <cmath>
#include <cstddef>

namespace torvik {

void updateSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                  const SpawnArea& area, Random& random)
{
    const int sparkRise = area.lifeRange;
    const float k = float(sparkRise) / 5000.0f;
    const float chaos = float(sparkChaos);
    for (int i = 0; i < activeParticles(sparkDensity); ++i) {
        Particle& s = sparks[std::size_t(i)];
        if (s.life == 0.0f) {
            spawnParticle(area, i, sparks, random);
            continue;
        }
        const float age = s.initialLife - s.life;
        // The sway grows while the spark is young and shrinks as it dies.
        float amp = float(sparkRise >> 1) < s.life ? k * s.life : k * (float(sparkRise) - s.life);
        if (age < 50.0f)
            amp = amp * age / 50.0f;

        s.row += 0.25f;
        const float arg = (s.row - float(s.originRow) + float(s.column)) * chaos / float(canvas.b * 10);
        // Neighbouring sparks sway in opposite senses.
        const double sway = std::sin(double(arg)) * double(amp);
        s.column = truncToInt(i % 2 == 1 ? double(s.originColumn) + sway : double(s.originColumn) - sway);
        s.life -= 0.5f;

        if (s.row >= 0.0f && s.row < float(canvas.b) && s.column >= 0 && s.column < canvas.a) {
            const long tx = long(s.column) + canvas.offsetX;
            const int ty = truncToInt(float(canvas.offsetY) + s.row);
            if (tx >= 0 && tx < canvas.a && ty >= 0 && ty < canvas.b)
                canvas.heat[std::size_t(ty) * std::size_t(canvas.a) + std::size_t(tx)] = sparkHeat;
        }
    }
}

} // namespace torvik
