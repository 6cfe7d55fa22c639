/*
 * Picks birth places for particle records and resets dead ones, all from one Random whose draws
 * are part of each frame. spawnParticle dispatches on the area's transition: with none, up to
 * twenty cells are tried over the whole mask; Blend and Page try twenty points on the sweep edge;
 * Gate and Hole try one point on the ring. A hit goes through bear, which fixes place, life and
 * size. Where the mask is known empty, the draws of every try are skipped at once so the sequence
 * stays the same.
 */
#include "renderer/Particles.h"

#include "renderer/Numbers.h"
#include "renderer/SweepCurve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace torvik {

namespace {

// The empty-mask skips are counted from this, so changing it changes them too.
constexpr int spawnAttempts = 20;

bool onMask(const SpawnArea& area, int column, int row)
{
    return area.mask[std::size_t(row) * std::size_t(area.columns) + std::size_t(column)] != 0;
}

bool insideArea(const SpawnArea& area, int column, int row)
{
    return column >= 0 && column < area.columns && row >= 0 && row < area.rows;
}

// Two draws, life before size.
void bear(Particle& particle, int column, int row, int lifeRange, Random& random)
{
    particle.originColumn = column;
    particle.column = column;
    particle.originRow = row;
    particle.row = float(row);
    // lifeRange must be positive; the life is a whole number below it, e.g. a draw of 32767 with
    // lifeRange 100 gives 67.
    particle.life = float(random.draw() % lifeRange);
    particle.initialLife = particle.life;
    // A draw % 100 of 0 gives 100 / 200 = 0.5, of 99 gives 199 / 200 = 0.995.
    particle.size = float(random.draw() % 100 + 100) / 200.0f;
}

void spawnAnywhereOnMask(const SpawnArea& area, Particle& particle, Random& random)
{
    if (area.maskEmpty) {
        // Each try makes two draws and none can hit, so forty draws are skipped.
        random.skip<2 * spawnAttempts>();
        killParticle(particle);
        return;
    }
    for (int attempt = 0; attempt < spawnAttempts; ++attempt) {
        // Columns 0 to columns − 2 and rows 0 to rows − 2 are drawn, and 0 is rejected, so the
        // outer ring of cells never gives birth.
        const int column = random.draw() % (area.columns - 1);
        const int row = random.draw() % (area.rows - 1);
        if (column >= 1 && row >= 1 && onMask(area, column, row)) {
            bear(particle, column, row, area.lifeRange, random);
            return;
        }
    }
    killParticle(particle);
}

void spawnOnSweep(const SpawnArea& area, int i, Particle& particle, Random& random)
{
    const Transition& transition = area.transition;
    const float progress = transition.phase / 255.0f;
    float q;
    if (transition.effectType == effectPage) {
        q = progress;
    } else {
        // The two edges of the Blend band share the particles.
        const float d = progress / 2.0f;
        // Odd records take the upper edge, even ones the lower: at phase 255, d is 0.5 and q is 1
        // or 0.
        q = i % 2 == 1 ? d + 0.5f : 0.5f - d;
    }
    if (area.maskEmpty) {
        // Twenty draws, one per try, are skipped; unlike a kill, only the lives are zeroed and the
        // position stays.
        random.skip<spawnAttempts>();
        particle.life = 0.0f;
        particle.initialLife = 0.0f;
        return;
    }
    // The sweep is evaluated over the plane, not over the picture.
    const int direction = transition.effectDirection;
    const bool alongRows = direction == 2 || direction == 6;
    for (int attempt = 0; attempt < spawnAttempts; ++attempt) {
        int column, row;
        if (alongRows) {
            row = random.draw() % area.rows;
            column = sweepPosition(row, q, area.columns, area.rows, direction);
        } else {
            column = random.draw() % area.columns;
            row = sweepPosition(column, q, area.columns, area.rows, direction);
        }
        // The sweep position may fall outside the plane, so the bounds test must come before the
        // mask read.
        if (insideArea(area, column, row) && onMask(area, column, row)) {
            bear(particle, column, row, area.lifeRange, random);
            return;
        }
    }
    particle.life = 0.0f;
    particle.initialLife = 0.0f;
}

// One try on the ring; a miss leaves the record exactly as it was.
void spawnOnRing(const SpawnArea& area, Particle& particle, Random& random)
{
    const float progress = area.transition.phase / 255.0f;
    const float radius = float(area.columns >> 1) * progress;
    // theta is one of 2000 angles π/1000 apart, e.g. a draw of 1000 gives π; the single draw is
    // made on a hit or a miss, so no skip is needed.
    const float theta = float(random.draw() % 2000) * 3.141592f / 1000.0f;
    const float g = wobble(theta, progress) * radius;
    const int column = truncToInt(std::cos(double(theta)) * g + (area.columns >> 1) + 0.5);
    const int row = truncToInt(std::sin(double(theta)) * g + (area.rows >> 1) + 0.5);
    if (insideArea(area, column, row) && onMask(area, column, row))
        bear(particle, column, row, area.lifeRange, random);
}

} // namespace

bool maskIsEmpty(std::span<const std::uint8_t> mask)
{
    // Every frame asks this of a freshly cleared plane, so the cells are
    // tested 64 at a time: a block's words or'ed together, which the
    // compiler turns into vector code.
    const std::uint8_t* cells = mask.data();
    std::size_t i = 0;
    // memcpy reads each 8-byte word with no alignment demand; an empty span skips both loops and
    // counts as empty.
    for (; i + 64 <= mask.size(); i += 64) {
        std::uint64_t any = 0;
        for (std::size_t word = 0; word < 8; ++word) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, cells + i + 8 * word, 8);
            any |= bits;
        }
        if (any != 0)
            return false;
    }
    return std::all_of(cells + i, cells + mask.size(), [](std::uint8_t cell) { return cell == 0; });
}

void killParticle(Particle& particle)
{
    particle.originColumn = 0;
    particle.column = 0;
    particle.originRow = 0;
    particle.row = 0.0f;
    particle.life = 0.0f;
    particle.initialLife = 0.0f;
}

void spawnParticle(const SpawnArea& area, int i, ParticleList& list, Random& random)
{
    Particle& particle = list[std::size_t(i)];
    if (!area.transition.active) {
        spawnAnywhereOnMask(area, particle, random);
        return;
    }
    switch (area.transition.effectType) {
    case effectBlend:
    case effectPage:
        spawnOnSweep(area, i, particle, random);
        break;
    case effectGate:
    case effectHole:
        spawnOnRing(area, particle, random);
        break;
    // Other effect types leave the record alone and make no draw.
    default:
        break;
    }
}

void seedParticles(ParticleList& list, std::uint8_t density, const SpawnArea& area, Random& random)
{
    for (int i = 0; i < activeParticles(density); ++i) {
        // This draw comes before any draw of the birth: two residues in three spawn, one kills.
        if (random.draw() % 3 != 0)
            spawnParticle(area, i, list, random);
        else
            killParticle(list[std::size_t(i)]);
    }
}

void clearParticles(ParticleList& list, std::uint8_t density)
{
    for (int i = 0; i < activeParticles(density); ++i)
        killParticle(list[std::size_t(i)]);
}

} // namespace torvik
