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
    if (tx < 0 || tx >= canvas.columns || ty < 0 || ty >= canvas.rows || x < 0 || x >= canvas.columns || y < 0 ||
        y >= canvas.rows)
        return;
    if (canvas.mask[std::size_t(y) * std::size_t(canvas.columns) + std::size_t(x)] == 0)
        return;
    std::uint8_t& cell = canvas.heat[std::size_t(ty) * std::size_t(canvas.columns) + std::size_t(tx)];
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
    moveTongues(canvas.columns, tongues, density, motion, area, random,
                [&](int radius, int cx, int cy) { drawHeatDisc(canvas, radius, cx, cy); });
}

} // namespace torvik
