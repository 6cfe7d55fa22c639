#include "renderer/optimised/FlameTongues.h"

#include "renderer/Numbers.h"
#include "renderer/optimised/KernelTargets.h"
#include "renderer/optimised/RowKernels.h"
#include "renderer/optimised/VectorLevel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace torvik::optimised {

namespace {

// No disc offers a threshold above this, and no written cell is below it.
constexpr std::uint8_t highestThreshold = 99;

// Counting open cells costs a pass over the band; it pays when the discs
// of an update offer many times as many cells.
constexpr double coverageWorthCounting = 8.0;

} // namespace

DiscStamp DiscStamp::of(int radius)
{
    DiscStamp stamp;
    const int h = 2 * int(std::uint8_t(radius));
    stamp.reach = h;
    if (h == 0)
        return stamp;
    const std::size_t side = std::size_t(2 * h + 1);
    const std::size_t cells = side * side;
    std::vector<std::uint8_t> best(cells, 0); // the highest threshold offered so far
    std::vector<std::uint8_t> layers(cells, 0);
    std::vector<std::vector<std::uint8_t>> thresholds;
    std::vector<std::vector<std::uint8_t>> values;
    auto offer = [&](int dx, int dy, int v) {
        const std::size_t cell = std::size_t(dy + h) * side + std::size_t(dx + h);
        const int threshold = std::abs(155 - v);
        if (threshold <= best[cell])
            return;
        best[cell] = std::uint8_t(threshold);
        const std::size_t layer = layers[cell]++;
        if (layer == thresholds.size()) {
            thresholds.emplace_back(cells, 0);
            values.emplace_back(cells, 0);
        }
        thresholds[layer][cell] = std::uint8_t(threshold);
        values[layer][cell] = std::uint8_t(v);
    };
    walkHeatDisc(radius, offer);
    for (std::size_t row = 0; row < side; ++row) {
        stamp.rowRuns.push_back(std::uint32_t(stamp.runs.size()));
        for (std::size_t layer = 0; layer < thresholds.size(); ++layer) {
            const std::uint8_t* rowThresholds = thresholds[layer].data() + row * side;
            std::size_t first = 0;
            std::size_t end = side;
            while (first < end && rowThresholds[first] == 0)
                ++first;
            while (end > first && rowThresholds[end - 1] == 0)
                --end;
            if (first == end)
                continue;
            stamp.runs.push_back({std::int32_t(row), std::int32_t(first), std::int32_t(end - first),
                                  std::uint32_t(stamp.thresholds.size())});
            stamp.thresholds.insert(stamp.thresholds.end(), rowThresholds + first, rowThresholds + end);
            const std::uint8_t* rowValues = values[layer].data() + row * side;
            stamp.values.insert(stamp.values.end(), rowValues + first, rowValues + end);
        }
    }
    stamp.rowRuns.push_back(std::uint32_t(stamp.runs.size()));
    stamp.thresholds.resize(stamp.thresholds.size() + 32, 0);
    stamp.values.resize(stamp.values.size() + 32, 0);
    return stamp;
}

void OpenCells::count(const HeatCanvas& canvas, int first, int end)
{
    piecesPerRow = (std::size_t(canvas.columns) + pieceCells - 1) / pieceCells;
    wordsPerRow = (piecesPerRow + 63) / 64;
    // Sized once for a canvas; a count clears only its own rows, the rows a
    // band's discs are drawn over.
    if (openInPiece.size() != std::size_t(canvas.rows) * piecesPerRow ||
        piecesOpen.size() != std::size_t(canvas.rows) * wordsPerRow) {
        openInPiece.assign(std::size_t(canvas.rows) * piecesPerRow, 0);
        piecesOpen.assign(std::size_t(canvas.rows) * wordsPerRow, 0);
    } else {
        const std::size_t clearFirst = std::size_t(std::clamp(first, 0, canvas.rows));
        const std::size_t clearEnd = std::size_t(std::clamp(end, int(clearFirst), canvas.rows));
        std::fill(openInPiece.begin() + std::ptrdiff_t(clearFirst * piecesPerRow),
                  openInPiece.begin() + std::ptrdiff_t(clearEnd * piecesPerRow), std::uint8_t(0));
        std::fill(piecesOpen.begin() + std::ptrdiff_t(clearFirst * wordsPerRow),
                  piecesOpen.begin() + std::ptrdiff_t(clearEnd * wordsPerRow), std::uint64_t(0));
    }
    openTotal = 0;
    // Mask cells whose target lies on the canvas.
    const int columnFirst = std::max(0, -canvas.offsetX);
    const int columnEnd = std::min(canvas.columns, canvas.columns - canvas.offsetX);
    const int rowFirst = std::max({0, first, -canvas.offsetY});
    const int rowEnd = std::min({canvas.rows, end, canvas.rows - canvas.offsetY});
    const std::size_t columns = std::size_t(canvas.columns);
    for (int y = rowFirst; y < rowEnd; ++y) {
        const std::uint8_t* mask = canvas.mask.data() + std::size_t(y) * columns;
        // The target of mask column c is heat cell targetRow + c, never
        // before the plane for the columns counted.
        const std::int64_t targetRow = std::int64_t(y + canvas.offsetY) * std::int64_t(columns) + canvas.offsetX;
        for (int piece = columnFirst / pieceCells; piece * pieceCells < columnEnd; ++piece) {
            const int from = std::max(columnFirst, piece * pieceCells);
            const int to = std::min(columnEnd, piece * pieceCells + pieceCells);
            const std::size_t open = countOpen(canvas.heat.data() + std::size_t(targetRow + from), mask + from,
                                               std::size_t(to - from), highestThreshold);
            if (open == 0)
                continue;
            openInPiece[std::size_t(y) * piecesPerRow + std::size_t(piece)] = std::uint8_t(open);
            piecesOpen[std::size_t(y) * wordsPerRow + std::size_t(piece) / 64] |= std::uint64_t(1) << (piece % 64);
            openTotal += std::int64_t(open);
        }
    }
}

std::int64_t OpenCells::inRow(int y) const
{
    std::int64_t open = 0;
    for (std::size_t piece = 0; piece < piecesPerRow; ++piece)
        open += openInPiece[std::size_t(y) * piecesPerRow + piece];
    return open;
}

const DiscStamp& DiscStamps::forRadius(int radius)
{
    const std::size_t key = std::uint8_t(radius);
    if (!made[key]) {
        byRadius[key] = DiscStamp::of(radius);
        made[key] = true;
        bytes += byRadius[key].thresholds.size() + byRadius[key].values.size() +
                 byRadius[key].runs.size() * sizeof(DiscStamp::Run);
    }
    return byRadius[key];
}

void DiscStamps::trim()
{
    if (bytes <= budgetBytes)
        return;
    std::fill(byRadius.begin(), byRadius.end(), DiscStamp{});
    std::fill(made.begin(), made.end(), false);
    bytes = 0;
}

namespace {

// Where a disc's runs are drawn: the stamp's top-left cell, and the columns
// it is clipped to.
struct DiscPlace {
    std::int64_t left;
    std::int64_t top;
    std::int64_t firstX;
    std::int64_t lastX;
};

// Row y and columns from to to of a run, clipped to the place's columns;
// false when nothing of it is left. Rows are clipped by the runs drawn.
template <bool clipped>
inline bool placeRun(const DiscStamp::Run& run, const DiscPlace& place, std::int64_t& y, std::int64_t& from,
                     std::int64_t& to)
{
    y = place.top + run.row;
    from = place.left + run.first;
    to = from + run.count - 1;
    if constexpr (clipped) {
        from = std::max(place.firstX, from);
        to = std::min(place.lastX, to);
    }
    return from <= to;
}

// Runs of a disc drawn at a place; a disc whose columns need no clipping
// (almost all) skips the clipping sums.
template <bool clipped, bool counting>
void drawRuns(const HeatCanvas& canvas, const DiscStamp& stamp, std::span<const DiscStamp::Run> runs,
              const DiscPlace& place, OpenCells* open)
{
    const std::int64_t columns = canvas.columns;
    const std::int64_t ox = canvas.offsetX;
    const std::int64_t oy = canvas.offsetY;
    std::uint8_t* heat = canvas.heat.data();
    const std::uint8_t* mask = canvas.mask.data();
    for (const DiscStamp::Run& run : runs) {
        std::int64_t y;
        std::int64_t from;
        std::int64_t to;
        if (!placeRun<clipped>(run, place, y, from, to))
            continue;
        // Whole vectors may run past the disc's last cell but not past
        // the end of a row, where the other lane's rows could begin.
        auto paint = [&](std::int64_t first, std::int64_t last) {
            const std::size_t count = std::size_t(last - first + 1);
            const bool wholeVectors = std::max(first, first + ox) + std::int64_t((count + 15) / 16 * 16) <= columns;
            const std::size_t data = run.data + std::size_t(first - (place.left + run.first));
            return stampRow<counting>(heat + std::size_t((y + oy) * columns + first + ox),
                                      mask + std::size_t(y * columns + first), stamp.thresholds.data() + data,
                                      stamp.values.data() + data, count, wholeVectors);
        };
        if constexpr (counting)
            open->paintOpen(int(y), from, to, paint);
        else
            paint(from, to);
    }
}

#if TORVIK_X86_KERNELS

// One run's cells from plane on with AVX-512: a run of up to 64 cells is
// one masked step whose loads and stores never reach past the run.
// Counting, it returns how many cells it wrote (otherwise 0).
template <bool counting>
[[gnu::always_inline]] inline TORVIK_TARGET_AVX512 std::size_t
stampRunAvx512(std::uint8_t* plane, const std::uint8_t* mask, const std::uint8_t* thresholds,
               const std::uint8_t* values, std::size_t count)
{
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; i += 64) {
        const std::size_t remaining = count - i;
        const __mmask64 inRun = remaining >= 64 ? ~__mmask64(0) : (__mmask64(1) << remaining) - 1;
        const __m512i cell = _mm512_maskz_loadu_epi8(inRun, plane + i);
        const __m512i onMask = _mm512_maskz_loadu_epi8(inRun, mask + i);
        const __mmask64 write = _mm512_mask_cmplt_epu8_mask(_mm512_test_epi8_mask(onMask, onMask), cell,
                                                            _mm512_maskz_loadu_epi8(inRun, thresholds + i));
        _mm512_mask_storeu_epi8(plane + i, write, _mm512_maskz_loadu_epi8(write, values + i));
        if constexpr (counting)
            written += std::size_t(__builtin_popcountll(write));
    }
    return written;
}

// The same, for the pieces paintOpen hands out: its callback cannot take
// the inlined form.
TORVIK_TARGET_AVX512 std::size_t stampCountedRunAvx512(std::uint8_t* plane, const std::uint8_t* mask,
                                                       const std::uint8_t* thresholds, const std::uint8_t* values,
                                                       std::size_t count)
{
    return stampRunAvx512<true>(plane, mask, thresholds, values, count);
}

// The runs of drawRuns with AVX-512.
template <bool clipped, bool counting>
TORVIK_TARGET_AVX512 void drawRunsAvx512(const HeatCanvas& canvas, const DiscStamp& stamp,
                                         std::span<const DiscStamp::Run> runs, const DiscPlace& place, OpenCells* open)
{
    const std::int64_t columns = canvas.columns;
    const std::int64_t ox = canvas.offsetX;
    const std::int64_t oy = canvas.offsetY;
    for (const DiscStamp::Run& run : runs) {
        std::int64_t y;
        std::int64_t from;
        std::int64_t to;
        if (!placeRun<clipped>(run, place, y, from, to))
            continue;
        // Offsets, not pointers, until a cell is known: with the canvas
        // offset to the left, a row's column 0 may lie before the plane.
        const std::int64_t heatRow = (y + oy) * columns + ox;
        const std::int64_t maskRow = y * columns;
        const std::int64_t dataColumn0 = std::int64_t(run.data) - (place.left + run.first);
        const std::uint8_t* thresholds = stamp.thresholds.data();
        const std::uint8_t* values = stamp.values.data();
        if constexpr (counting) {
            open->paintOpen(int(y), from, to, [&](std::int64_t first, std::int64_t last) {
                const std::size_t data = std::size_t(dataColumn0 + first);
                return stampCountedRunAvx512(canvas.heat.data() + std::size_t(heatRow + first),
                                             canvas.mask.data() + std::size_t(maskRow + first), thresholds + data,
                                             values + data, std::size_t(last - first + 1));
            });
        } else {
            // Inlined here: the call would cost as much as the run.
            const std::size_t data = std::size_t(dataColumn0 + from);
            stampRunAvx512<false>(canvas.heat.data() + std::size_t(heatRow + from),
                                  canvas.mask.data() + std::size_t(maskRow + from), thresholds + data, values + data,
                                  std::size_t(to - from + 1));
        }
    }
}

// Thirty-two cells of a run with AVX2, those of inUse: where the mask is
// set and the cell below its threshold the cell takes its value, and every
// other byte is written back as it was.
[[gnu::always_inline]] inline TORVIK_TARGET_AVX2 void stampChunkAvx2(std::uint8_t* plane, const std::uint8_t* mask,
                                                                     const std::uint8_t* thresholds,
                                                                     const std::uint8_t* values, __m256i inUse)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cell = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plane));
    const __m256i threshold = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thresholds));
    const __m256i onMask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask));
    // cell < threshold: the saturated difference is not zero.
    const __m256i keep = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(onMask, zero), _mm256_cmpeq_epi8(_mm256_subs_epu8(threshold, cell), zero)),
        _mm256_xor_si256(inUse, _mm256_set1_epi8(-1)));
    const __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(plane), _mm256_blendv_epi8(value, cell, keep));
}

// One run's count cells with AVX2. The step that takes in the last cells
// reads and writes back whole vectors where wholeVectors promises the row
// goes on that far, and otherwise leaves them to the baseline form.
[[gnu::always_inline]] inline TORVIK_TARGET_AVX2 void stampRunAvx2(std::uint8_t* plane, const std::uint8_t* mask,
                                                                   const std::uint8_t* thresholds,
                                                                   const std::uint8_t* values, std::size_t count,
                                                                   bool wholeVectors)
{
    const __m256i all = _mm256_set1_epi8(-1);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32)
        stampChunkAvx2(plane + i, mask + i, thresholds + i, values + i, all);
    if (i == count)
        return;
    if (wholeVectors) {
        const __m256i index = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                               21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
        stampChunkAvx2(plane + i, mask + i, thresholds + i, values + i,
                       _mm256_cmpgt_epi8(_mm256_set1_epi8(char(count - i)), index));
        return;
    }
    stampRow<false>(plane + i, mask + i, thresholds + i, values + i, count - i, false);
}

// The runs of drawRuns with AVX2, for discs that do not count the cells
// they write.
template <bool clipped>
TORVIK_TARGET_AVX2 void drawRunsAvx2(const HeatCanvas& canvas, const DiscStamp& stamp,
                                     std::span<const DiscStamp::Run> runs, const DiscPlace& place, OpenCells*)
{
    const std::int64_t columns = canvas.columns;
    const std::int64_t ox = canvas.offsetX;
    const std::int64_t oy = canvas.offsetY;
    const std::uint8_t* thresholds = stamp.thresholds.data();
    const std::uint8_t* values = stamp.values.data();
    for (const DiscStamp::Run& run : runs) {
        std::int64_t y;
        std::int64_t from;
        std::int64_t to;
        if (!placeRun<clipped>(run, place, y, from, to))
            continue;
        // Offsets, not pointers, until a cell is known: with the canvas
        // offset to the left, a row's column 0 may lie before the plane.
        const std::int64_t count = to - from + 1;
        // Whole vectors may run past the disc's last cell but not past the
        // end of a row, where the other lane's rows could begin.
        const bool wholeVectors = std::max(from, from + ox) + (count + 31) / 32 * 32 <= columns;
        const std::size_t data = std::size_t(std::int64_t(run.data) - (place.left + run.first) + from);
        stampRunAvx2(canvas.heat.data() + std::size_t((y + oy) * columns + ox + from),
                     canvas.mask.data() + std::size_t(y * columns + from), thresholds + data, values + data,
                     std::size_t(count), wholeVectors);
    }
}
#endif

// The disc drawing, by whether the disc is clipped and whether it counts
// the cells it writes: its only kernel with forms beyond the baseline.
// Counting discs keep the baseline form on AVX2: they draw piece by piece.
struct DiscKernels {
    using DrawRuns = void (*)(const HeatCanvas& canvas, const DiscStamp& stamp, std::span<const DiscStamp::Run> runs,
                              const DiscPlace& place, OpenCells* open);
    std::array<std::array<DrawRuns, 2>, 2> drawRuns; // [clipped][counting]
};

constexpr DiscKernels discKernelsFor(VectorLevel level)
{
    DiscKernels kernels{
        {{{drawRuns<false, false>, drawRuns<false, true>}, {drawRuns<true, false>, drawRuns<true, true>}}}};
#if TORVIK_X86_KERNELS
    // Byte permutes are not needed here, but the level that has them has
    // the byte masks too.
    if (level >= VectorLevel::avx2)
        kernels.drawRuns = {{{drawRunsAvx2<false>, drawRuns<false, true>}, {drawRunsAvx2<true>, drawRuns<true, true>}}};
    if (level >= VectorLevel::avx512vbmi)
        kernels.drawRuns = {{{drawRunsAvx512<false, false>, drawRunsAvx512<false, true>},
                             {drawRunsAvx512<true, false>, drawRunsAvx512<true, true>}}};
#else
    (void)level;
#endif
    return kernels;
}

const DiscKernels& discKernels() { return kernelsOfCurrentLevel<DiscKernels, discKernelsFor>(); }

} // namespace

void drawHeatDisc(const HeatCanvas& canvas, const DiscStamp& stamp, int cx, int cy, RowBand band, OpenCells* open)
{
    const std::int64_t h = stamp.reach;
    if (h == 0 || (open && open->total() == 0))
        return;
    // Both the mask cell and its displaced target must lie on the canvas.
    const std::int64_t columns = canvas.columns;
    const std::int64_t rowEnd = std::min<std::int64_t>(canvas.rows, std::int64_t(band.end));
    const std::int64_t ox = canvas.offsetX;
    const std::int64_t oy = canvas.offsetY;
    const std::int64_t left = std::int64_t(cx) - h; // the stamp's column 0
    const std::int64_t top = std::int64_t(cy) - h;  // and row 0
    const std::int64_t firstX = std::max({left, std::int64_t(0), -ox});
    const std::int64_t lastX = std::min({std::int64_t(cx) + h, columns - 1, columns - 1 - ox});
    const std::int64_t firstY = std::max({top, std::int64_t(0), -oy, band.first - oy});
    const std::int64_t lastY = std::min({std::int64_t(cy) + h, std::int64_t(canvas.rows) - 1, rowEnd - 1 - oy});
    if (firstX > lastX || firstY > lastY)
        return;
    const std::span<const DiscStamp::Run> runs =
        std::span(stamp.runs)
            .subspan(stamp.rowRuns[std::size_t(firstY - top)],
                     stamp.rowRuns[std::size_t(lastY - top + 1)] - stamp.rowRuns[std::size_t(firstY - top)]);
    const DiscPlace place{left, top, firstX, lastX};
    const bool clipped = firstX != left || lastX != cx + h;
    discKernels().drawRuns[clipped][open != nullptr](canvas, stamp, runs, place, open);
}

int DiscBands::bandRowsFor(const HeatCanvas& canvas)
{
    // A band's heat and mask rows fit the second-level cache with room to
    // spare (large planes draw faster so), and there are at least four
    // bands for two lanes to share out.
    constexpr int bandBytes = 128 << 10;
    const int fitting = bandBytes / (2 * std::max(canvas.columns, 1));
    return std::clamp(fitting, 16, std::max(16, canvas.rows / 4));
}

void DiscBands::sort(const HeatCanvas& canvas, std::span<const DiscStamps::Placed> placed, int rowsPerBand)
{
    bandRows = std::max(rowsPerBand, 1);
    const int rows = std::max(canvas.rows, 0);
    const int bandCount = (rows + bandRows - 1) / bandRows;
    starts.assign(std::size_t(bandCount) + 1, 0);
    discs.clear();
    // Cells the discs offer, against the cells of the whole plane: measured
    // against a band, whose discs reach beyond it, the count paid for
    // itself far less often.
    double offered = 0.0;
    // The bands of heat rows a disc reaches, or an empty range.
    auto bandsOf = [&](const DiscStamps::Placed& disc) {
        const std::int64_t h = disc.stamp->reach;
        const std::int64_t centre = std::int64_t(disc.cy) + canvas.offsetY;
        const std::int64_t first = std::max<std::int64_t>(centre - h, 0);
        const std::int64_t last = std::min<std::int64_t>(centre + h, rows - 1);
        if (h == 0 || first > last)
            return std::pair<int, int>{0, 0};
        return std::pair<int, int>{int(first / bandRows), int(last / bandRows) + 1};
    };
    for (const DiscStamps::Placed& disc : placed) {
        const double side = 2.0 * disc.stamp->reach + 1.0;
        offered += side * side;
        const auto [first, end] = bandsOf(disc);
        for (int band = first; band < end; ++band)
            ++starts[std::size_t(band) + 1];
    }
    for (std::size_t band = 1; band < starts.size(); ++band)
        starts[band] += starts[band - 1];
    discs.resize(starts.back());
    // starts[band] is where band begins; it serves as the band's cursor.
    for (std::size_t index = 0; index < placed.size(); ++index) {
        const auto [first, end] = bandsOf(placed[index]);
        for (int band = first; band < end; ++band)
            discs[starts[std::size_t(band)]++] = std::uint32_t(index);
    }
    // Each cursor now stands at the end of its band: shift them back by one.
    std::copy_backward(starts.begin(), starts.end() - 1, starts.end());
    starts[0] = 0;
    const double planeCells = double(std::max(rows, 1)) * double(canvas.columns);
    countOpen = offered > coverageWorthCounting * planeCells;
}

void drawDiscBands(const HeatCanvas& canvas, std::span<const DiscStamps::Placed> placed, const DiscBands& bands,
                   std::atomic<int>& nextBand, OpenCells& open)
{
    for (int index = nextBand++; index < bands.count(); index = nextBand++) {
        const RowBand band = bands.band(index);
        // The open cells of the band's targets are those of mask rows band − offset.
        if (bands.counting())
            open.count(canvas, band.first - canvas.offsetY, band.end - canvas.offsetY);
        for (const std::uint32_t disc : bands.discsOf(index)) {
            const DiscStamps::Placed& at = placed[disc];
            drawHeatDisc(canvas, *at.stamp, at.cx, at.cy, band, bands.counting() ? &open : nullptr);
        }
    }
}

void planTongues(int columns, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                 const SpawnArea& area, Random& random, DiscStamps& stamps, std::vector<DiscStamps::Placed>& placed)
{
    moveTongues(columns, tongues, density, motion, area, random, [&](int radius, int cx, int cy) {
        placed.push_back({&stamps.forRadius(radius), cx, cy});
    });
}

void updateTongues(const HeatCanvas& canvas, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                   const SpawnArea& area, Random& random, DiscStamps& stamps, Lanes& lanes)
{
    stamps.placed.clear();
    stamps.trim();
    planTongues(canvas.columns, tongues, density, motion, area, random, stamps, stamps.placed);

    if (stamps.placed.empty())
        return;
    stamps.bands.sort(canvas, stamps.placed, DiscBands::bandRowsFor(canvas));
    std::atomic<int> nextBand{0};
    lanes.run([&](int lane, int) {
        drawDiscBands(canvas, stamps.placed, stamps.bands, nextBand, stamps.open[std::size_t(lane)]);
    });
}

} // namespace torvik::optimised
