#include "renderer/optimised/Sparks.h"

#include "renderer/Numbers.h"
#include "renderer/optimised/VectorLevel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

// The lanes' helpers pass vectors wider than the baseline's registers; they
// are all inlined inside this file, so how such vectors would be passed
// between files does not matter here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace torvik::optimised {

namespace {

// Four records are read as two overlapping runs of four fields each and
// transposed: (row, column, originColumn, originRow) and (originRow, life,
// size, initialLife).
static_assert(sizeof(Particle) == 28 && offsetof(Particle, row) == 0 && offsetof(Particle, column) == 4 &&
              offsetof(Particle, originColumn) == 8 && offsetof(Particle, originRow) == 12 &&
              offsetof(Particle, life) == 16 && offsetof(Particle, initialLife) == 24);
constexpr int widest = 8;
// The last group may reach past the sparks in use, never past the list.
static_assert(activeParticles(255) + widest - 1 <= particleListSize);

// The library's sine of a spark's phase, for the sum of its row's climb and
// its column; the phase is formed in float exactly as a climbing spark forms
// it.
double sineOfSum(float sum, float chaos, float divisor) { return std::sin(double(sum * chaos / divisor)); }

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

    int restingSlot() const { return size; }
    int missingSlot() const { return size + 1; }

    void reset(int newChaos, int newDivisor, int newLow, int newSize)
    {
        chaos = newChaos;
        divisor = newDivisor;
        low = newLow;
        size = newSize;
        sines.assign(std::size_t(size) + 2, std::numeric_limits<double>::quiet_NaN());
        sines[std::size_t(restingSlot())] = 0.0;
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

// Four records at a time: the fields the climb reads, each in a vector of
// four lanes, and the records' first four fields as they were read.
using Floats4 = float __attribute__((vector_size(16)));

struct FourRecords {
    std::array<Floats4, 4> head;
    Floats4 row, column, originColumn, originRow, life, initialLife;
};

[[gnu::always_inline]] inline FourRecords readFour(const unsigned char* record)
{
    FourRecords r;
    std::array<Floats4, 4> tail;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < 4; ++j) {
        std::memcpy(&r.head[j], record + j * sizeof(Particle), sizeof(Floats4));
        std::memcpy(&tail[j], record + j * sizeof(Particle) + offsetof(Particle, originRow), sizeof(Floats4));
    }
    const Floats4 rowsColumns01 = __builtin_shufflevector(r.head[0], r.head[1], 0, 4, 1, 5);
    const Floats4 rowsColumns23 = __builtin_shufflevector(r.head[2], r.head[3], 0, 4, 1, 5);
    const Floats4 origins01 = __builtin_shufflevector(r.head[0], r.head[1], 2, 6, 3, 7);
    const Floats4 origins23 = __builtin_shufflevector(r.head[2], r.head[3], 2, 6, 3, 7);
    const Floats4 lives01 = __builtin_shufflevector(tail[0], tail[1], 1, 5, 3, 7);
    const Floats4 lives23 = __builtin_shufflevector(tail[2], tail[3], 1, 5, 3, 7);
    r.row = __builtin_shufflevector(rowsColumns01, rowsColumns23, 0, 1, 4, 5);
    r.column = __builtin_shufflevector(rowsColumns01, rowsColumns23, 2, 3, 6, 7);
    r.originColumn = __builtin_shufflevector(origins01, origins23, 0, 1, 4, 5);
    r.originRow = __builtin_shufflevector(origins01, origins23, 2, 3, 6, 7);
    r.life = __builtin_shufflevector(lives01, lives23, 0, 1, 4, 5);
    r.initialLife = __builtin_shufflevector(lives01, lives23, 2, 3, 6, 7);
    return r;
}

// Row, column and life back into four records; their other fields keep
// every bit.
[[gnu::always_inline]] inline void writeFour(unsigned char* record, const std::array<Floats4, 4>& head, Floats4 row,
                                             Floats4 column, Floats4 life)
{
    const Floats4 placed01 = __builtin_shufflevector(row, column, 0, 4, 1, 5);
    const Floats4 placed23 = __builtin_shufflevector(row, column, 2, 6, 3, 7);
    const std::array<Floats4, 4> placed = {
        __builtin_shufflevector(placed01, head[0], 0, 1, 6, 7), __builtin_shufflevector(placed01, head[1], 2, 3, 6, 7),
        __builtin_shufflevector(placed23, head[2], 0, 1, 6, 7), __builtin_shufflevector(placed23, head[3], 2, 3, 6, 7)};
#pragma GCC unroll 4
    for (std::size_t j = 0; j < 4; ++j) {
        std::memcpy(record + j * sizeof(Particle), &placed[j], sizeof(Floats4));
        const float lifeOfLane = life[j];
        std::memcpy(record + j * sizeof(Particle) + offsetof(Particle, life), &lifeOfLane, sizeof(float));
    }
}

// Whether any lane of a comparison's mask is set.
template <class Mask>
[[gnu::always_inline]] inline bool anyLane(Mask mask)
{
    std::array<std::uint64_t, sizeof(Mask) / 8> words;
    std::memcpy(words.data(), &mask, sizeof(Mask));
    std::uint64_t any = 0;
    for (const std::uint64_t word : words)
        any |= word;
    return any != 0;
}

// W sparks side by side: float, int and double lanes, and four-record
// groups glued into W lanes and cut out of them.
template <int W>
struct LaneTypes;
template <>
struct LaneTypes<4> {
    using Floats = float __attribute__((vector_size(16)));
    using Ints = std::int32_t __attribute__((vector_size(16)));
    using Unsigneds = std::uint32_t __attribute__((vector_size(16)));
    // The sway runs in double, a half of the lanes at a time.
    using HalfFloats = float __attribute__((vector_size(8)));
    using HalfInts = std::int32_t __attribute__((vector_size(8)));
    using HalfDoubles = double __attribute__((vector_size(16)));
    template <class V>
    [[gnu::always_inline]] static auto half(V lanes, int h)
    {
        return h == 0 ? __builtin_shufflevector(lanes, lanes, 0, 1) : __builtin_shufflevector(lanes, lanes, 2, 3);
    }
    [[gnu::always_inline]] static HalfDoubles halfOf(const std::array<double, 4>& v, int h)
    {
        return HalfDoubles{v[std::size_t(2 * h)], v[std::size_t(2 * h + 1)]};
    }
    [[gnu::always_inline]] static Ints join(HalfInts low, HalfInts high)
    {
        return __builtin_shufflevector(low, high, 0, 1, 2, 3);
    }
};
template <>
struct LaneTypes<8> {
    using Floats = float __attribute__((vector_size(32)));
    using Ints = std::int32_t __attribute__((vector_size(32)));
    using Unsigneds = std::uint32_t __attribute__((vector_size(32)));
    using HalfFloats = float __attribute__((vector_size(16)));
    using HalfInts = std::int32_t __attribute__((vector_size(16)));
    using HalfDoubles = double __attribute__((vector_size(32)));
    template <class V>
    [[gnu::always_inline]] static auto half(V lanes, int h)
    {
        return h == 0 ? __builtin_shufflevector(lanes, lanes, 0, 1, 2, 3)
                      : __builtin_shufflevector(lanes, lanes, 4, 5, 6, 7);
    }
    [[gnu::always_inline]] static HalfDoubles halfOf(const std::array<double, 8>& v, int h)
    {
        const std::size_t at = std::size_t(4 * h);
        return HalfDoubles{v[at], v[at + 1], v[at + 2], v[at + 3]};
    }
    [[gnu::always_inline]] static Ints join(HalfInts low, HalfInts high)
    {
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }
};

template <int W>
struct SparkLanes : LaneTypes<W> {
    using Floats = typename LaneTypes<W>::Floats;

    template <class V, class Scalar>
    [[gnu::always_inline]] static V splat(Scalar value)
    {
        V v{};
        return v + value;
    }

    [[gnu::always_inline]] static Floats glue(const std::array<Floats4, W / 4>& fours)
    {
        if constexpr (W == 4)
            return fours[0];
        else
            return __builtin_shufflevector(fours[0], fours[1], 0, 1, 2, 3, 4, 5, 6, 7);
    }

    [[gnu::always_inline]] static Floats4 quarter(Floats lanes, int q)
    {
        if constexpr (W == 4)
            return lanes;
        else
            return q == 0 ? __builtin_shufflevector(lanes, lanes, 0, 1, 2, 3)
                          : __builtin_shufflevector(lanes, lanes, 4, 5, 6, 7);
    }
};

// What every spark of an update shares.
struct Climb {
    float k;        // sparkRise / 5000
    float halfRise; // sparkRise >> 1
    float rise;
    float chaos;
    float divisor;
    float planeRows;
    float offsetY;
    std::int32_t rows;
    std::int32_t firstColumn; // the columns whose target lies on the plane
    std::int32_t endColumn;
    std::uint32_t columns;
    std::uint32_t offsetX;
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

// Where sparks land and are born.
struct Moves {
    std::uint32_t* cells;
    int cellCount = 0;
    std::array<std::uint16_t, particleListSize> births{};
    int birthCount = 0;
};

// The first count sparks, W at a time: each living one climbs, sways and
// loses half a unit of life, and its cell is listed where it is plotted; the
// dead ones are listed for birth.
template <int W>
[[gnu::always_inline]] inline void moveGroups(const Climb& c, ParticleList& sparks, int count, SineTable& table,
                                              Moves& moves)
{
    using L = SparkLanes<W>;
    using Floats = typename L::Floats;
    using Ints = typename L::Ints;
    using Unsigneds = typename L::Unsigneds;
    using HalfInts = typename L::HalfInts;
    using HalfDoubles = typename L::HalfDoubles;
    constexpr auto fl = [](float v) { return L::template splat<Floats>(v); };
    constexpr auto in = [](std::int32_t v) { return L::template splat<Ints>(v); };

    // Everything the loop compares with or adds, in lanes once; the counts
    // are kept apart from the cells they count, which they could alias.
    double* const sines = table.sines.data();
    const int tableSize = table.size;
    const Floats tableLow = fl(float(table.low));
    const Floats tableEnd = fl(float(table.low + table.size));
    const Ints firstSlot = in(table.low);
    const Ints missingSlot = in(table.missingSlot());
    const Ints restingSlot = in(table.restingSlot());
    const Floats k = fl(c.k);
    const Floats halfRise = fl(c.halfRise);
    const Floats rise = fl(c.rise);
    const Floats fifty = fl(50.0f);
    const Floats quarter = fl(0.25f);
    const Floats four = fl(4.0f);
    const Floats halfUnit = fl(0.5f);
    const Floats zero = fl(0.0f);
    const Floats minusOne = fl(-1.0f);
    const Floats intEnd = fl(2147483648.0f);
    const Floats planeRows = fl(c.planeRows);
    const Floats offsetY = fl(c.offsetY);
    const Ints firstColumn = in(c.firstColumn);
    const Ints endColumn = in(c.endColumn);
    const Ints rows = in(c.rows);
    const Unsigneds columns = L::template splat<Unsigneds>(c.columns);
    const Unsigneds offsetX = L::template splat<Unsigneds>(c.offsetX);
    const HalfDoubles lowest = L::template splat<HalfDoubles>(-2147483648.0);
    const HalfDoubles highest = L::template splat<HalfDoubles>(2147483647.0);
    Ints lane{};
    for (int j = 0; j < W; ++j)
        lane[j] = j;
    // Neighbouring sparks sway in opposite senses; a group starts even.
    HalfDoubles sense{};
    for (int j = 0; j < W / 2; ++j)
        sense[j] = j % 2 == 1 ? 1.0 : -1.0;
    const Ints inUseEnd = in(count);
    std::uint32_t* const cells = moves.cells;
    int cellCount = moves.cellCount;
    int birthCount = moves.birthCount;

    for (int first = 0; first < count; first += W) {
        unsigned char* const record = reinterpret_cast<unsigned char*>(&sparks[std::size_t(first)]);
        std::array<FourRecords, W / 4> fourRecords;
#pragma GCC unroll 2
        for (std::size_t q = 0; q < W / 4; ++q)
            fourRecords[q] = readFour(record + q * 4 * sizeof(Particle));
        auto glued = [&](Floats4 FourRecords::*field) {
            std::array<Floats4, W / 4> fours;
#pragma GCC unroll 2
            for (std::size_t q = 0; q < W / 4; ++q)
                fours[q] = fourRecords[q].*field;
            return L::glue(fours);
        };
        const Floats row = glued(&FourRecords::row);
        const Ints column = Ints(glued(&FourRecords::column));
        const Ints originColumn = Ints(glued(&FourRecords::originColumn));
        const Ints originRow = Ints(glued(&FourRecords::originRow));
        const Floats life = glued(&FourRecords::life);
        const Floats initialLife = glued(&FourRecords::initialLife);

        const Ints inUse = lane + first < inUseEnd;
        const Ints living = inUse & (life != zero);
        const Ints resting = inUse & ~living;
        if (anyLane(resting)) [[unlikely]] {
            for (int j = 0; j < W; ++j) {
                moves.births[std::size_t(birthCount)] = std::uint16_t(first + j);
                birthCount += resting[j] & 1;
            }
        }

        // The climb, in float as climbSpark forms it.
        const Floats age = initialLife - life;
        Floats amp = halfRise < life ? k * life : k * (rise - life);
        amp = age < fifty ? amp * age / fifty : amp;
        const Floats climbed = row + quarter;
        const Floats sum =
            (climbed - __builtin_convertvector(originRow, Floats)) + __builtin_convertvector(column, Floats);

        // Its sine from the table where the sum is a whole number of
        // quarters within it.
        const Floats quarters = sum * four;
        const Ints inTable = (quarters >= tableLow) & (quarters < tableEnd);
        const Ints quarterCount = __builtin_convertvector(inTable ? quarters : zero, Ints);
        const Ints whole = inTable & (__builtin_convertvector(quarterCount, Floats) == quarters);
        const Ints slot = living ? (whole ? quarterCount - firstSlot : missingSlot) : restingSlot;
        std::array<double, W> sine;
#pragma GCC unroll 8
        for (int j = 0; j < W; ++j) {
            double value = sines[slot[j]];
            if (value != value) [[unlikely]] {
                value = sineOfSum(sum[j], c.chaos, c.divisor);
                if (slot[j] < tableSize)
                    sines[slot[j]] = value;
            }
            sine[std::size_t(j)] = value;
        }

        // The sway in double, half the lanes at a time, truncated to the
        // column it lands on as truncToInt truncates: clamped to the int
        // range, NaN to 0.
        std::array<HalfInts, 2> swayedHalves;
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            const HalfDoubles position =
                __builtin_convertvector(L::half(originColumn, h), HalfDoubles) +
                L::halfOf(sine, h) * __builtin_convertvector(L::half(amp, h), HalfDoubles) * sense;
            HalfDoubles clamped = position < highest ? position : highest;
            clamped = clamped > lowest ? clamped : lowest;
            clamped = position == position ? clamped : HalfDoubles{};
            swayedHalves[std::size_t(h)] = __builtin_convertvector(clamped, HalfInts);
        }
        const Ints swayed = L::join(swayedHalves[0], swayedHalves[1]);

        // Plotted where both the spark and its target at the offset lie on
        // the plane.
        const Floats planeRow = offsetY + climbed;
        const Ints rowFits = (planeRow > minusOne) & (planeRow < intEnd);
        const Ints targetRow = __builtin_convertvector(rowFits ? planeRow : zero, Ints);
        const Ints plotted = living & (climbed >= zero) & (climbed < planeRows) & (swayed >= firstColumn) &
                             (swayed < endColumn) & rowFits & (targetRow < rows);
        const Unsigneds cell = Unsigneds(targetRow) * columns + Unsigneds(swayed) + offsetX;
#pragma GCC unroll 8
        for (int j = 0; j < W; ++j) {
            cells[cellCount] = cell[j];
            cellCount += plotted[j] & 1;
        }

        // Back into the records; the resting ones keep every bit.
        const Floats newRow = living ? climbed : row;
        const Floats newColumn = Floats(living ? swayed : column);
        const Floats newLife = living ? life - halfUnit : life;
#pragma GCC unroll 2
        for (int q = 0; q < W / 4; ++q)
            writeFour(record + q * 4 * sizeof(Particle), fourRecords[std::size_t(q)].head, L::quarter(newRow, q),
                      L::quarter(newColumn, q), L::quarter(newLife, q));
    }
    moves.cellCount = cellCount;
    moves.birthCount = birthCount;
}

void moveFourWide(const Climb& c, ParticleList& sparks, int count, SineTable& table, Moves& moves)
{
    moveGroups<4>(c, sparks, count, table, moves);
}

#if defined(__x86_64__) || defined(__i386__)
constexpr bool eightLanesBuilt = true;
[[gnu::target("avx2")]] void moveEightWide(const Climb& c, ParticleList& sparks, int count, SineTable& table,
                                           Moves& moves)
{
    moveGroups<8>(c, sparks, count, table, moves);
}
#else
constexpr bool eightLanesBuilt = false;
void moveEightWide(const Climb& c, ParticleList& sparks, int count, SineTable& table, Moves& moves)
{
    moveGroups<4>(c, sparks, count, table, moves);
}
#endif

// Moves the first count sparks, lists the cells they paint in cells (room
// for count + widest) and gives the dead ones their births; returns the
// number of cells.
int moveAndList(SparkKernel kernel, const HeatCanvas& canvas, ParticleList& sparks, int count, std::uint8_t sparkChaos,
                const SpawnArea& area, Random& random, std::uint32_t* cells)
{
    if (count <= 0)
        return 0;
    const Climb c = climbOf(canvas, area, sparkChaos);
    SineTable& table = tableFor(canvas, area, sparkChaos);
    Moves moves{.cells = cells, .cellCount = 0, .births = {}, .birthCount = 0};
    if (kernel == SparkKernel::eightLanes && kernelRunsHere(kernel))
        moveEightWide(c, sparks, count, table, moves);
    else
        moveFourWide(c, sparks, count, table, moves);
    // Births draw in the order of the records, as the plain loop draws them.
    for (int b = 0; b < moves.birthCount; ++b)
        spawnParticle(area, moves.births[std::size_t(b)], sparks, random);
    return moves.cellCount;
}

} // namespace

bool kernelRunsHere(SparkKernel kernel)
{
    if (kernel == SparkKernel::fourLanes)
        return true;
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return eightLanesBuilt && avx2;
#else
    return false;
#endif
}

SparkKernel fastestSparkKernel()
{
    // TORVIK_VECTOR_LEVEL=sse2 keeps the sparks on four lanes too.
    const bool wide = vectorLevel() != VectorLevel::sse2 && kernelRunsHere(SparkKernel::eightLanes);
    return wide ? SparkKernel::eightLanes : SparkKernel::fourLanes;
}

void moveSparks(SparkKernel kernel, const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity,
                std::uint8_t sparkChaos, const SpawnArea& area, Random& random, SparkPlots& plots)
{
    const int count = activeParticles(sparkDensity);
    const std::size_t listed = plots.size();
    plots.resize(listed + std::size_t(count + widest));
    const int cellCount = moveAndList(kernel, canvas, sparks, count, sparkChaos, area, random, plots.data() + listed);
    plots.resize(listed + std::size_t(cellCount));
}

void moveSparks(const HeatCanvas& canvas, ParticleList& sparks, std::uint8_t sparkDensity, std::uint8_t sparkChaos,
                const SpawnArea& area, Random& random, SparkPlots& plots)
{
    moveSparks(fastestSparkKernel(), canvas, sparks, sparkDensity, sparkChaos, area, random, plots);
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
    const int cellCount = moveAndList(fastestSparkKernel(), canvas, sparks, activeParticles(sparkDensity), sparkChaos,
                                      area, random, cells.data());
    plotSparks(canvas.heat, std::span<const std::uint32_t>(cells.data(), std::size_t(cellCount)));
}

} // namespace torvik::optimised
