/*
 * Paints tongue heat. updateTongues hands moveTongues a callback that draws each living tongue's
 * disc at once through drawHeatDisc. drawHeatDisc walks the disc's offers and passes each one to
 * plotHeat, where the mask and the plane bounds clip it.
 */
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
    // Both the mask cell (x, y) and its displaced target must lie inside the plane, so an offset
    // that carries a write out of the plane drops that write.
    if (tx < 0 || tx >= canvas.columns || ty < 0 || ty >= canvas.rows || x < 0 || x >= canvas.columns || y < 0 ||
        y >= canvas.rows)
        return;
    if (canvas.mask[std::size_t(y) * std::size_t(canvas.columns) + std::size_t(x)] == 0)
        return;
    std::uint8_t& cell = canvas.heat[std::size_t(ty) * std::size_t(canvas.columns) + std::size_t(tx)];
    // Example: v = 254 paints a cell below 99 and v = 127 a cell below 28, so the cooler inner
    // rings only fill cells that are still cool.
    if (cell < std::abs(155 - v))
        cell = std::uint8_t(v);
}

bool bornOnMask(const Particle& tongue, const SpawnArea& area)
{
    const int column = tongue.originColumn;
    const int row = tongue.originRow;
    if (column < 0 || column >= area.columns || row < 0 || row >= area.rows)
        return false;
    const std::size_t cell = std::size_t(row) * std::size_t(area.columns) + std::size_t(column);
    return cell < area.mask.size() && area.mask[cell] != 0;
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
