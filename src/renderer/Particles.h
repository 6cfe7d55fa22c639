#pragma once

// Flame tongues and sparks share one particle record and one birth rule: a
// particle is born on a random non-zero cell of a mask plane or, during a
// transition, on a random point of the moving edge.

#include "renderer/Random.h"
#include "renderer/Transition.h"

#include <array>
#include <cstdint>
#include <span>

namespace torvik {

struct Particle {
    float row = 0.0f; // plane row, fractional: sparks climb a quarter row at a time
    std::int32_t column = 0;
    std::int32_t originColumn = 0;
    std::int32_t originRow = 0;
    float life = 0.0f; // 0 is dead
    float size = 0.0f; // 0.5 to 0.995, drawn at birth
    float initialLife = 0.0f;
};

// Ten particles per unit of density, at most 2550 of them in use.
constexpr int particleListSize = 2560;
using ParticleList = std::array<Particle, particleListSize>;

constexpr int activeParticles(std::uint8_t density) { return 10 * density; }

// Where particles are born: a mask of columns × rows cells (row × columns +
// column).
struct SpawnArea {
    int columns = 0;
    int rows = 0;
    std::span<const std::uint8_t> mask;
    Transition transition;
    int lifeRange = 1; // lives are drawn below this (sparkRise)
    // Known to have no cell set, so that every try misses: a dark or empty
    // picture at the densest, fastest settings would otherwise spend
    // seconds a frame on tries that cannot succeed. The draws they would
    // have made are skipped in one step, so the frames are the same.
    bool maskEmpty = false;
};

// Whether a mask plane has no cell set.
bool maskIsEmpty(std::span<const std::uint8_t> mask);

// Dead: every field but the size zeroed.
void killParticle(Particle& particle);

// Try to give record i a new birth place.
void spawnParticle(const SpawnArea& area, int i, ParticleList& list, Random& random);

// Give the first 10 × density records new birth places, about one in three
// of them starting dead.
void seedParticles(ParticleList& list, std::uint8_t density, const SpawnArea& area, Random& random);

// Kill the first 10 × density records.
void clearParticles(ParticleList& list, std::uint8_t density);

} // namespace torvik
