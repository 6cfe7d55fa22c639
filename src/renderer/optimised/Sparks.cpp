#include "renderer/optimised/Sparks.h"

#include "renderer/Numbers.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace torvik::optimised {

namespace {

// Two doubles at a time, in whatever vectors the target has.
using Doubles = double __attribute__((vector_size(16)));
using Longs = long long __attribute__((vector_size(16)));

// Good for |x| <= sineRange. A quarter turn in two parts, the first exact in
// few bits, so that x − k × π/2 loses nothing for the k met here; then the
// classic polynomial kernels on |r| <= π/4, both of them and a choice: the
// quadrant of a spark's argument is anybody's guess.
inline __attribute__((always_inline)) Doubles approximateSines(Doubles x)
{
    const Doubles turns = x * 0.63661977236758134308;
    const Doubles half = turns >= 0.0 ? Doubles{0.5, 0.5} : Doubles{-0.5, -0.5};
    const Longs quarter = __builtin_convertvector(turns + half, Longs);
    const Doubles k = __builtin_convertvector(quarter, Doubles);
    const Doubles r = (x - k * 1.57079632673412561417e+00) - k * 6.07710050650619224932e-11;
    const Doubles z = r * r;
    const Doubles sineTail =
        8.33333333332248946124e-03 +
        z * (-1.98412698298579493134e-04 +
             z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
    const Doubles sine = r + z * r * (-1.66666666666666324348e-01 + z * sineTail);
    const Doubles cosineTail =
        z * (4.16666666666666019037e-02 +
             z * (-1.38888888888741095749e-03 +
                  z * (2.48015872894767294178e-05 +
                       z * (-2.75573143513906633035e-07 +
                            z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    const Doubles cosine = 1.0 - (0.5 * z - z * cosineTail);
    const Doubles value = (quarter & 1) == 0 ? sine : cosine;
    return (quarter & 2) == 0 ? value : -value;
}

} // namespace

double approximateSine(double x) { return approximateSines(Doubles{x, x})[0]; }

int swayedColumn(std::int32_t originColumn, float arg, float amp, bool positive, double approximateSineOfArg)
{
    const double x = double(arg);
    if (std::fabs(x) <= sineRange) {
        const double sway = approximateSineOfArg * double(amp);
        const double column = positive ? double(originColumn) + sway : double(originColumn) - sway;
        // Truncation can only differ across a whole number.
        const double margin = sineTolerance * (std::fabs(double(amp)) + std::fabs(column) + 1.0);
        if (std::fabs(column) < 1.0e9) {
            const double fraction = std::fabs(column - double(static_cast<long long>(column)));
            if (fraction > margin && 1.0 - fraction > margin)
                return int(column);
        }
    }
    const double sway = std::sin(x) * double(amp);
    return truncToInt(positive ? double(originColumn) + sway : double(originColumn) - sway);
}

void moveSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                const SpawnArea& area, Random& random, SparkPlots& plots)
{
    const float chaos = float(sparkChaos);
    const int count = activeParticles(sparkDensity);
    // The living sparks climb and find their sway first, all of them in one
    // run of independent sums that the processor can overlap; births and
    // plots follow in the plain order. Dead sparks are left as they are
    // until their birth.
    std::array<float, particleListSize> args;
    std::array<float, particleListSize> amps;
    std::array<double, particleListSize> sines;
    std::array<std::int32_t, particleListSize> columns;
    for (int i = 0; i < count; ++i) {
        Particle& s = sparks[std::size_t(i)];
        args[std::size_t(i)] = 0.0f;
        if (s.life == 0.0f)
            continue;
        const SparkClimb climb = climbSpark(s, area.lifeRange, chaos, canvas.rows);
        args[std::size_t(i)] = climb.arg;
        amps[std::size_t(i)] = climb.amp;
    }
    for (int i = 0; i < count; i += 2) {
        // The record count is even, so a pair never runs past the end.
        const Doubles x{double(args[std::size_t(i)]), double(args[std::size_t(i) + 1])};
        const Doubles sine = approximateSines(x);
        sines[std::size_t(i)] = sine[0];
        sines[std::size_t(i) + 1] = sine[1];
    }
    for (int i = 0; i < count; ++i) {
        const Particle& s = sparks[std::size_t(i)];
        if (s.life != 0.0f)
            columns[std::size_t(i)] = swayedColumn(s.originColumn, args[std::size_t(i)], amps[std::size_t(i)],
                                                   i % 2 == 1, sines[std::size_t(i)]);
    }
    for (int i = 0; i < count; ++i) {
        Particle& s = sparks[std::size_t(i)];
        if (s.life == 0.0f) {
            spawnParticle(area, i, sparks, random);
            continue;
        }
        s.column = columns[std::size_t(i)];
        // As plotSpark: half a unit of life less, and a plot where both the
        // spark and its target lie on the plane.
        s.life -= 0.5f;
        if (s.row >= 0.0f && s.row < float(canvas.rows) && s.column >= 0 && s.column < canvas.columns) {
            const long tx = long(s.column) + canvas.offsetX;
            const int ty = truncToInt(float(canvas.offsetY) + s.row);
            if (tx >= 0 && tx < canvas.columns && ty >= 0 && ty < canvas.rows)
                plots.push_back(std::uint32_t(std::size_t(ty) * std::size_t(canvas.columns) + std::size_t(tx)));
        }
    }
}

void plotSparks(std::span<std::uint8_t> heat, std::span<const std::uint32_t> plots)
{
    for (const std::uint32_t cell : plots)
        heat[cell] = sparkHeat;
}

void updateSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                  const SpawnArea& area, Random& random)
{
    SparkPlots plots;
    plots.reserve(std::size_t(activeParticles(sparkDensity)));
    moveSparks(canvas, sparks, sparkDensity, sparkChaos, area, random, plots);
    plotSparks(canvas.heat, plots);
}

} // namespace torvik::optimised
