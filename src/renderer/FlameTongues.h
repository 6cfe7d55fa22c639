#pragma once

// Flame tongues are the fire's fuel: each sits on a mask cell, slowly circles
// its birth place and paints a graded disc of heat at every update, which
// heat propagation then drags up into flames.

#include "renderer/Numbers.h"
#include "renderer/Particles.h"
#include "renderer/Random.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace torvik {

// Where particles draw heat: columns × rows cells of the heat plane, clipped
// to the mask at the particle's own cells and written offsetX, offsetY away.
struct HeatCanvas {
    int columns = 0;
    int rows = 0;
    std::span<const std::uint8_t> mask;
    std::span<std::uint8_t> heat;
    int offsetX = 0;
    int offsetY = 0;
};

struct TongueMotion {
    std::uint8_t turbulence = 0; // how fast a tongue circles
    std::uint8_t amplitude = 0;  // how far
    std::uint8_t speckle = 0;    // disc size
    // A tongue whose birth cell is no longer on the mask gives up its
    // record, so that the fire is born again where a moving subject now is.
    bool followSubject = false;
};

// Whether a tongue's birth cell is a cell of the area's mask; a record from
// a larger plane than the area's is not.
bool bornOnMask(const Particle& tongue, const SpawnArea& area);

// Paint v at (x, y) + offset if (x, y) is a mask cell and the target is
// cooler than v's distance from 155, the heat of full brightness.
void plotHeat(int x, int y, int v, const HeatCanvas& canvas);

// The cells a graded disc offers heat to, as offer(dx, dy, v) from its
// centre, in the order it offers them: rings n = 2 × (radius mod 256) down
// to 1, ring n reaching n cells, with values from 254 at the rim falling
// toward 127; the centre itself is never offered. Outermost ring first: a
// fresh disc keeps the value of the outermost ring that reaches a cell, since
// later rings only paint cooler cells.
template <class Offer>
void walkHeatDisc(int radius, Offer offer)
{
    const int h = 2 * int(std::uint8_t(radius));
    if (h == 0)
        return;
    for (int n = h; n >= 0; --n) {
        const int v = int(127.0f + float(127 * n) / float(h));
        int x = 1;
        int y = 2 * n;
        int d = 2 * n - 1;
        while (y >= x) {
            const int px = x >> 1;
            const int py = y >> 1;
            if (2 * d - y >= 0) {
                x = x + 1;
                d = d - x;
            } else {
                x = x + 1;
                y = y - 1;
                d = d + y - x;
            }
            offer(px, py, v);
            offer(py, px, v);
            offer(-px, py, v);
            offer(-py, px, v);
            offer(-px, -py, v);
            offer(-py, -px, v);
            offer(px, -py, v);
            offer(py, -px, v);
        }
    }
}

// The disc drawn around (cx, cy), each offer plotted.
void drawHeatDisc(const HeatCanvas& canvas, int radius, int cx, int cy);

// One update of the first 10 × density tongues: living ones move and draw,
// dead ones are born again on the area's mask (and so, when they follow the
// subject, are those whose birth cell has left it).
void updateTongues(const HeatCanvas& canvas, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                   const SpawnArea& area, Random& random);

// The motion of one update on a plane columns cells wide, with each living
// tongue's disc handed to disc(radius, cx, cy) in order, to draw at once or
// later in the same order.
template <class Disc>
void moveTongues(int columns, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                 const SpawnArea& area, Random& random, Disc disc)
{
    const float angularSpeed = float(motion.turbulence * 1000) / float(columns);
    float discSize = float(std::int64_t(columns) * motion.speckle) / 1275.0f;
    if (discSize < 1.0f)
        discSize = 1.0f;
    const float reach = float(std::int64_t(motion.amplitude) * columns) / 1500.0f;

    for (int i = 0; i < activeParticles(density); ++i) {
        Particle& tongue = tongues[std::size_t(i)];
        // A tongue that follows the subject and finds its birth cell off the
        // mask would go on circling where the subject was; like a dead one it
        // is born again now, on the mask as it is.
        if (!(tongue.life > 0.0f) || (motion.followSubject && !bornOnMask(tongue, area))) {
            // Born now, drawn from the next update on.
            spawnParticle(area, i, tongues, random);
            continue;
        }
        const float theta = tongue.life * angularSpeed;
        tongue.row = float(std::sin(double(theta)) * reach + tongue.originRow);
        tongue.column = truncToInt(std::cos(double(theta)) * reach + tongue.originColumn);
        disc(truncToInt(tongue.size * discSize), tongue.column, truncToInt(tongue.row));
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
