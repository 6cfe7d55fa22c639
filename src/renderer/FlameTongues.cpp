#include "renderer/FlameTongues.h"

#include "renderer/Numbers.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace torvik {

void plotHeat(int x, int y, int v, const HeatCanvas& canvas)
{
    const int tx = x + canvas.offsetX;
    const int ty = y + canvas.offsetY;
    if (tx < 0 || tx >= canvas.a || ty < 0 || ty >= canvas.b || x < 0 || x >= canvas.a || y < 0 || y >= canvas.b)
        return;
    if (canvas.mask[std::size_t(y) * std::size_t(canvas.a) + std::size_t(x)] == 0)
        return;
    std::uint8_t& cell = canvas.heat[std::size_t(ty) * std::size_t(canvas.a) + std::size_t(tx)];
    if (cell < std::abs(155 - v))
        cell = std::uint8_t(v);
}

void drawHeatDisc(const HeatCanvas& canvas, int radius, int cx, int cy)
{
    walkHeatDisc(radius, [&](int dx, int dy, int v) { plotHeat(cx + dx, cy + dy, v, canvas); });
}

void updateTongues(const HeatCanvas& canvas, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                   const SpawnArea& area, Random& random)
{
    const int a = canvas.a;
    const float angularSpeed = float(motion.turbulence * 1000) / float(a);
    float discSize = float(std::int64_t(a) * motion.speckle) / 1275.0f;
    if (discSize < 1.0f)
        discSize = 1.0f;
    const float reach = float(std::int64_t(motion.amplitude) * a) / 1500.0f;

    for (int i = 0; i < activeParticles(density); ++i) {
        Particle& tongue = tongues[std::size_t(i)];
        if (!(tongue.life > 0.0f)) {
            // Born now, drawn from the next update on.
            spawnParticle(area, i, tongues, random);
            continue;
        }
        const float theta = tongue.life * angularSpeed;
        tongue.row = float(std::sin(double(theta)) * reach + tongue.originRow);
        tongue.column = truncToInt(std::cos(double(theta)) * reach + tongue.originColumn);
        drawHeatDisc(canvas, truncToInt(tongue.size * discSize), tongue.column, truncToInt(tongue.row));
        // A tongue of life 2 or more lives for ages; one born with life 1
        // shrinks away within a hundred updates.
        tongue.life -= 0.0001f;
        if (tongue.life <= 1.0f) {
            tongue.size -= 0.01f;
            if (tongue.size <= 0.0f)
                tongue.life = 0.0f;
        }
    }
}

} // namespace torvik
