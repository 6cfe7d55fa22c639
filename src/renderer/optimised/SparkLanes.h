#pragma once

// The lanes of a spark update: W sparks side by side, four on any processor
// and eight where it has AVX2. The four-lane update and the eight-lane one
// (in a file of its own, built for AVX2) both include this. What the two
// files hand each other is plain data; the code with vectors is compiled
// into each file on its own, in an unnamed namespace, so that nothing built
// for AVX2 can stand in for the baseline's code when the files are linked,
// and nothing the AVX2 code calls is left built for the baseline, which
// would pass its 32-byte vectors in memory where AVX2 code expects them in
// registers.

#include "renderer/Particles.h"
#include "renderer/optimised/KernelTargets.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace torvik::optimised::sparks {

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

// The sines of one chaos and plane height by quarter count m, for m in
// [low, low + size), NaN until filled; two slots follow them: a 0 for the
// lanes that do not move, and a NaN that is never filled, for sums the table
// cannot hold.
struct SineView {
    double* sines;
    int low;
    int size;
    int restingSlot() const { return size; }
    int missingSlot() const { return size + 1; }
};

// Where sparks land and are born.
struct Moves {
    std::uint32_t* cells;
    int cellCount = 0;
    std::uint16_t births[particleListSize]{};
    int birthCount = 0;
};

// The library's sine of a spark's phase, for the sum of its row's climb and
// its column; the phase is formed in float exactly as a climbing spark forms
// it.
double sineOfSum(float sum, float chaos, float divisor);

#if TORVIK_X86_KERNELS
// Moves the first count sparks eight at a time; built for AVX2, so called
// only at the AVX2 level and above.
void moveEightLanes(const Climb& c, Particle* sparks, int count, const SineView& table, Moves& moves);
#endif

namespace {

// Four records at a time: the fields the climb reads, each in a vector of
// four lanes, and the records' first four fields as they were read.
using Floats4 = float __attribute__((vector_size(16)));

struct FourRecords {
    Floats4 head[4];
    Floats4 row, column, originColumn, originRow, life, initialLife;
};

[[gnu::always_inline]] inline FourRecords readFour(const unsigned char* record)
{
    FourRecords r;
    Floats4 tail[4];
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
[[gnu::always_inline]] inline void writeFour(unsigned char* record, const Floats4 (&head)[4], Floats4 row,
                                             Floats4 column, Floats4 life)
{
    const Floats4 placed01 = __builtin_shufflevector(row, column, 0, 4, 1, 5);
    const Floats4 placed23 = __builtin_shufflevector(row, column, 2, 6, 3, 7);
    const Floats4 placed[4] = {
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
    std::uint64_t words[sizeof(Mask) / 8];
    std::memcpy(words, &mask, sizeof(Mask));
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
    [[gnu::always_inline]] static HalfDoubles halfOf(const double* v, int h)
    {
        return HalfDoubles{v[2 * h], v[2 * h + 1]};
    }
    [[gnu::always_inline]] static Ints join(HalfInts low, HalfInts high)
    {
        return __builtin_shufflevector(low, high, 0, 1, 2, 3);
    }
};

// Eight lanes exist only where the file is built for AVX2: anywhere else
// their 32-byte vectors would be passed the baseline's way.
#if defined(__AVX2__)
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
    [[gnu::always_inline]] static HalfDoubles halfOf(const double* v, int h)
    {
        const int at = 4 * h;
        return HalfDoubles{v[at], v[at + 1], v[at + 2], v[at + 3]};
    }
    [[gnu::always_inline]] static Ints join(HalfInts low, HalfInts high)
    {
        return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7);
    }
};
#endif

template <int W>
struct SparkLanes : LaneTypes<W> {
    using Floats = typename LaneTypes<W>::Floats;
    using Ints = typename LaneTypes<W>::Ints;

    template <class V, class Scalar>
    [[gnu::always_inline]] static V splat(Scalar value)
    {
        V v{};
        return v + value;
    }
    [[gnu::always_inline]] static Floats floats(float value) { return splat<Floats>(value); }
    [[gnu::always_inline]] static Ints ints(std::int32_t value) { return splat<Ints>(value); }

    // One field of W records, from the groups of four they were read in.
    [[gnu::always_inline]] static Floats glue(const FourRecords* groups, Floats4 FourRecords::*field)
    {
        if constexpr (W == 4)
            return groups[0].*field;
        else
            return __builtin_shufflevector(groups[0].*field, groups[1].*field, 0, 1, 2, 3, 4, 5, 6, 7);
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

// The first count sparks, W at a time: each living one climbs, sways and
// loses half a unit of life, and its cell is listed where it is plotted; the
// dead ones are listed for birth.
template <int W>
[[gnu::always_inline]] inline void moveGroups(const Climb& c, Particle* sparks, int count, const SineView& table,
                                              Moves& moves)
{
    using L = SparkLanes<W>;
    using Floats = typename L::Floats;
    using Ints = typename L::Ints;
    using Unsigneds = typename L::Unsigneds;
    using HalfInts = typename L::HalfInts;
    using HalfDoubles = typename L::HalfDoubles;

    // Everything the loop compares with or adds, in lanes once; the counts
    // are kept apart from the cells they count, which they could alias.
    double* const sines = table.sines;
    const int tableSize = table.size;
    const Floats tableLow = L::floats(float(table.low));
    const Floats tableEnd = L::floats(float(table.low + table.size));
    const Ints firstSlot = L::ints(table.low);
    const Ints missingSlot = L::ints(table.missingSlot());
    const Ints restingSlot = L::ints(table.restingSlot());
    const Floats k = L::floats(c.k);
    const Floats halfRise = L::floats(c.halfRise);
    const Floats rise = L::floats(c.rise);
    const Floats fifty = L::floats(50.0f);
    const Floats quarter = L::floats(0.25f);
    const Floats four = L::floats(4.0f);
    const Floats halfUnit = L::floats(0.5f);
    const Floats zero = L::floats(0.0f);
    const Floats minusOne = L::floats(-1.0f);
    const Floats intEnd = L::floats(2147483648.0f);
    const Floats planeRows = L::floats(c.planeRows);
    const Floats offsetY = L::floats(c.offsetY);
    const Ints firstColumn = L::ints(c.firstColumn);
    const Ints endColumn = L::ints(c.endColumn);
    const Ints rows = L::ints(c.rows);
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
    const Ints inUseEnd = L::ints(count);
    std::uint32_t* const cells = moves.cells;
    int cellCount = moves.cellCount;
    int birthCount = moves.birthCount;

    for (int first = 0; first < count; first += W) {
        unsigned char* const record = reinterpret_cast<unsigned char*>(sparks + first);
        FourRecords fourRecords[W / 4];
#pragma GCC unroll 2
        for (std::size_t q = 0; q < W / 4; ++q)
            fourRecords[q] = readFour(record + q * 4 * sizeof(Particle));
        const Floats row = L::glue(fourRecords, &FourRecords::row);
        const Ints column = Ints(L::glue(fourRecords, &FourRecords::column));
        const Ints originColumn = Ints(L::glue(fourRecords, &FourRecords::originColumn));
        const Ints originRow = Ints(L::glue(fourRecords, &FourRecords::originRow));
        const Floats life = L::glue(fourRecords, &FourRecords::life);
        const Floats initialLife = L::glue(fourRecords, &FourRecords::initialLife);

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
        double sine[W];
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
        HalfInts swayedHalves[2];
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

} // namespace
} // namespace torvik::optimised::sparks
