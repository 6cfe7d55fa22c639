#include "renderer/optimised/Sparks.h"

#include "renderer/Numbers.h"
#include "renderer/optimised/KernelTargets.h"
#include "renderer/optimised/SparkLanes.h"
#include "renderer/optimised/VectorLevel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace torvik::optimised {

double sparks::sineOfSum(float sum, float chaos, float divisor) { return std::sin(double(sum * chaos / divisor)); }

namespace {

using namespace sparks;

// Four records are read as two overlapping runs of four fields each and
// transposed: (row, column, originColumn, originRow) and (originRow, life,
// size, initialLife).
static_assert(sizeof(Particle) == 28 && offsetof(Particle, row) == 0 && offsetof(Particle, column) == 4 &&
              offsetof(Particle, originColumn) == 8 && offsetof(Particle, originRow) == 12 &&
              offsetof(Particle, life) == 16 && offsetof(Particle, initialLife) == 24);
constexpr int widest = 8;
// The last group may reach past the sparks in use, never past the list.
static_assert(activeParticles(255) + widest - 1 <= particleListSize);

// Sines by quarter count m = 4 × sum, for one chaos and one plane height,
// held for m in [low, low + size) and filled as they are first asked for
// (NaN until then). Two slots follow the table: a 0 for the lanes that do not
// move, and a NaN that is never filled, for sums the table cannot hold.
struct SineTable {
    int chaos = -1;
    int divisor = 0; // rows × 10
    int low = 0;
    int size = 0;
    std::vector<double> sines;
    unsigned lastUse = 0;

    // What the lanes read and fill.
    SineView view() { return {sines.data(), low, size}; }

    void reset(int newChaos, int newDivisor, int newLow, int newSize)
    {
        chaos = newChaos;
        divisor = newDivisor;
        low = newLow;
        size = newSize;
        sines.assign(std::size_t(size) + 2, std::numeric_limits<double>::quiet_NaN());
        sines[std::size_t(view().restingSlot())] = 0.0;
    }
};

// At most this many quarter counts a table (2 MiB of sines): enough for an
// 8K frame's sparks at the greatest spark height.
constexpr long long largestTable = 1 << 18;

// A few tables, so that renderers of different heights or chaos taking turns
// on one thread do not refill a single one at every call. The sines are a
// pure function of their key, never state of any renderer: which table, or
// whether one, gives the same bytes.
class SineTables {
  public:
    SineTable& of(int chaos, int divisor, long long low, long long high)
    {
        ++clock;
        // At most half a table is asked for, so that what is asked always
        // fits with room to spare; sums beyond ask the library.
        low = std::max(low, -largestTable / 4);
        high = std::clamp(high, low, low + largestTable / 2);
        SineTable* table = nullptr;
        for (SineTable& candidate : tables)
            if (candidate.chaos == chaos && candidate.divisor == divisor)
                table = &candidate;
        if (table == nullptr) {
            table = &*std::min_element(tables.begin(), tables.end(),
                                       [](const SineTable& a, const SineTable& b) { return a.lastUse < b.lastUse; });
            table->size = 0;
        }
        const long long heldEnd = (long long)table->low + table->size;
        if (table->size == 0 || low < table->low || high > heldEnd) {
            // Grown, with room, to hold both what it held and what is
            // asked, where both fit in half a table.
            if (table->size != 0 &&
                std::max(high, heldEnd) - std::min<long long>(low, table->low) <= largestTable / 2) {
                low = std::min<long long>(low, table->low);
                high = std::max(high, heldEnd);
            }
            const long long room = (high - low) / 4;
            const long long newLow = std::max(low - room, -largestTable / 4);
            const long long newEnd = std::min(high + room, newLow + largestTable);
            table->reset(chaos, divisor, int(newLow), int(newEnd - newLow));
        }
        table->lastUse = clock;
        return *table;
    }

  private:
    std::array<SineTable, 4> tables;
    unsigned clock = 0;
};

Climb climbOf(const HeatCanvas& canvas, const SpawnArea& area, std::uint8_t sparkChaos)
{
    // Both the spark's column and its target at the offset lie on the plane.
    const long long offsetX = canvas.offsetX;
    const long long columns = std::max(canvas.columns, 0);
    const long long first = std::clamp(std::max(0LL, -offsetX), 0LL, columns);
    const long long end = std::clamp(std::min(columns, columns - offsetX), 0LL, columns);
    return {
        .k = float(area.lifeRange) / 5000.0f,
        .halfRise = float(area.lifeRange >> 1),
        .rise = float(area.lifeRange),
        .chaos = float(sparkChaos),
        .divisor = float(canvas.rows * 10),
        .planeRows = float(canvas.rows),
        .offsetY = float(canvas.offsetY),
        .rows = canvas.rows,
        .firstColumn = std::int32_t(first),
        .endColumn = std::int32_t(end),
        .columns = std::uint32_t(canvas.columns),
        .offsetX = std::uint32_t(canvas.offsetX),
    };
}

// The table for this update's chaos and height, holding the sums the
// sparks of this plane and spark height can reach: half a unit of climb per
// unit of life below sparkRise, and sways of less than sparkRise² / 5000
// either side of the columns.
SineTable& tableFor(const HeatCanvas& canvas, const SpawnArea& area, std::uint8_t sparkChaos)
{
    thread_local SineTables tables;
    const long long rise = std::max(area.lifeRange, 1);
    const long long sway = rise * rise / 5000 + 2;
    const long long widestPlane = std::max({area.columns, canvas.columns, 0});
    return tables.of(sparkChaos, canvas.rows * 10, 4 * (-sway - 1), 4 * (widestPlane + sway + rise / 2 + 2));
}

void moveFourLanes(const Climb& c, Particle* sparks, int count, const SineView& table, Moves& moves)
{
    moveGroups<4>(c, sparks, count, table, moves);
}

// The spark update's one kernel with a wider form: four lanes on any
// processor, eight (built in a file of their own) from AVX2 on.
struct SparkKernels {
    void (*moveLanes)(const Climb& c, Particle* sparks, int count, const SineView& table, Moves& moves);
};

constexpr SparkKernels sparkKernelsFor(VectorLevel level)
{
    SparkKernels kernels{moveFourLanes};
#if TORVIK_X86_KERNELS
    if (level >= VectorLevel::avx2)
        kernels.moveLanes = moveEightLanes;
#else
    (void)level;
#endif
    return kernels;
}

const SparkKernels& sparkKernels() { return kernelsOfCurrentLevel<SparkKernels, sparkKernelsFor>(); }

// Moves the first count sparks, lists the cells they paint in cells (room
// for count + widest) and gives the dead ones their births; returns the
// number of cells.
int moveAndList(const HeatCanvas& canvas, ParticleList& sparks, int count, std::uint8_t sparkChaos,
                const SpawnArea& area, Random& random, std::uint32_t* cells)
{
    if (count <= 0)
        return 0;
    const Climb c = climbOf(canvas, area, sparkChaos);
    SineTable& table = tableFor(canvas, area, sparkChaos);
    Moves moves{.cells = cells, .cellCount = 0, .births = {}, .birthCount = 0};
    const SineView sines = table.view();
    sparkKernels().moveLanes(c, sparks.data(), count, sines, moves);
    // Births draw in the order of the records, as the plain loop draws them.
    for (int b = 0; b < moves.birthCount; ++b)
        spawnParticle(area, moves.births[std::size_t(b)], sparks, random);
    return moves.cellCount;
}

} // namespace

void moveSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                const SpawnArea& area, Random& random, SparkPlots& plots)
{
    const int count = activeParticles(sparkDensity);
    const std::size_t listed = plots.size();
    plots.resize(listed + std::size_t(count + widest));
    const int cellCount = moveAndList(canvas, sparks, count, sparkChaos, area, random, plots.data() + listed);
    plots.resize(listed + std::size_t(cellCount));
}

void plotSparks(std::span<std::uint8_t> heat, std::span<const std::uint32_t> plots)
{
    for (const std::uint32_t cell : plots)
        heat[cell] = sparkHeat;
}

void updateSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                  const SpawnArea& area, Random& random)
{
    std::array<std::uint32_t, particleListSize + widest> cells;
    const int cellCount =
        moveAndList(canvas, sparks, activeParticles(sparkDensity), sparkChaos, area, random, cells.data());
    plotSparks(canvas.heat, std::span<const std::uint32_t>(cells.data(), std::size_t(cellCount)));
}

} // namespace torvik::optimised
