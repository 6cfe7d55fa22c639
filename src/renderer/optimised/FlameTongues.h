#pragma once

// Flame tongues drawn with ready-made discs.
//
// A disc of one radius is the same pattern every time: the same cells, each
// offered the same values in the same order. A cell's outcome depends only
// on its own value before the disc (a write makes it at least 127, above
// every later threshold, so the first value whose threshold the cell is
// below wins), so the offers to a cell that can never win are dropped and
// the rest are laid out as a few layers of (threshold, value) boxes that
// are applied a row at a time.

#include "renderer/FlameTongues.h"
#include "renderer/optimised/Lanes.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace torvik::optimised {

struct DiscStamp {
    int reach = 0; // cells from the centre: the disc spans 2 × reach + 1 cells
    // A run of cells of one stamp row and one layer: columns first to
    // first + count − 1, their thresholds and values at data. Layer k holds
    // each cell's k-th possible winner, and the runs of a row follow each
    // other in layer order, so drawing the runs in order applies the layers
    // in order to every cell. Rims are narrow and later layers sparse, so
    // only the cells that take a value are kept.
    struct Run {
        std::int32_t row = 0;
        std::int32_t first = 0;
        std::int32_t count = 0;
        std::uint32_t data = 0;
    };
    std::vector<Run> runs;
    // The first run of each stamp row, and one past the last run: a band
    // of rows draws only its own runs.
    std::vector<std::uint32_t> rowRuns;
    // Packed, with 32 spare bytes at the end so that a run's last cells can
    // be read a vector at once.
    std::vector<std::uint8_t> thresholds;
    std::vector<std::uint8_t> values;

    static DiscStamp of(int radius);
};

// The cells discs can still change during one update: mask cells whose
// target is below 99. A disc only writes a cell below its threshold, at most
// 99, and what it writes is 127 or more, so each of these cells changes at
// most once in an update and no other cell changes at all. They are counted
// per 64 columns of a mask row, and discs draw only over the pieces of rows
// that still hold some. Counting costs a pass over the plane, so it pays
// only where the discs of an update cover the plane many times over.
class OpenCells {
  public:
    static constexpr int pieceCells = 64;

    // Count the open cells of mask rows first to end − 1, forgetting those
    // counted before.
    void count(const HeatCanvas& canvas, int first, int end);

    // For each piece of mask row y between columns from and to that holds
    // open cells, paint(first, last) over its columns in that range, in
    // order; paint returns how many cells it wrote.
    template <class Paint>
    void paintOpen(int y, std::int64_t from, std::int64_t to, Paint paint);

    std::int64_t total() const { return openTotal; }
    // Open cells of mask row y.
    std::int64_t inRow(int y) const;

  private:
    std::size_t piecesPerRow = 0;
    std::size_t wordsPerRow = 0;
    std::vector<std::uint8_t> openInPiece; // rows × piecesPerRow
    std::vector<std::uint64_t> piecesOpen; // rows × wordsPerRow bits: pieces with open cells
    std::int64_t openTotal = 0;
};

template <class Paint>
void OpenCells::paintOpen(int y, std::int64_t from, std::int64_t to, Paint paint)
{
    const std::int64_t firstPiece = from / pieceCells;
    const std::int64_t lastPiece = to / pieceCells;
    std::uint64_t* words = piecesOpen.data() + std::size_t(y) * wordsPerRow;
    std::uint8_t* open = openInPiece.data() + std::size_t(y) * piecesPerRow;
    for (std::int64_t word = firstPiece / 64; word <= lastPiece / 64; ++word) {
        std::uint64_t bits = words[word];
        if (word == firstPiece / 64)
            bits &= ~std::uint64_t(0) << (firstPiece % 64);
        if (word == lastPiece / 64 && lastPiece % 64 != 63)
            bits &= (std::uint64_t(2) << (lastPiece % 64)) - 1;
        for (; bits != 0; bits &= bits - 1) {
            const std::int64_t piece = word * 64 + __builtin_ctzll(bits);
            const std::size_t written =
                paint(std::max(from, piece * pieceCells), std::min(to, piece * pieceCells + pieceCells - 1));
            if (written == 0)
                continue;
            open[piece] = std::uint8_t(open[piece] - written);
            openTotal -= std::int64_t(written);
            if (open[piece] == 0)
                words[word] &= ~(std::uint64_t(1) << (piece % 64));
        }
    }
}

// Heat plane rows first to end − 1.
struct RowBand {
    int first = 0;
    int end = INT_MAX;
};

// A disc of an update: its stamp and centre.
struct PlacedDisc {
    const DiscStamp* stamp;
    int cx;
    int cy;
};

// The placed discs of an update sorted into bands of heat rows, each band
// with the discs that reach it in their order. A cell's value after a run
// of discs depends on its own history alone, so bands may be drawn in any
// order or at once: lanes take the next band left until none is, and a band
// drawn at a time keeps its rows in the caches.
class DiscBands {
  public:
    // Bands of bandRows rows (the last may be shorter) over the canvas.
    void sort(const HeatCanvas& canvas, std::span<const PlacedDisc> placed, int bandRows);
    // The band height that suits a canvas.
    static int bandRowsFor(const HeatCanvas& canvas);

    int count() const { return int(starts.size()) - 1; }
    RowBand band(int index) const { return {index * bandRows, (index + 1) * bandRows}; }
    // Indices into placed of the discs that reach band index, in order.
    std::span<const std::uint32_t> discsOf(int index) const
    {
        return std::span(discs).subspan(starts[std::size_t(index)],
                                        starts[std::size_t(index) + 1] - starts[std::size_t(index)]);
    }
    // Whether the discs cover the plane so many times over that counting
    // the open cells of a band before drawing it pays.
    bool counting() const { return countOpen; }

  private:
    int bandRows = 1;
    bool countOpen = false;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> discs;
};

// The discs met so far, made on first use and kept while they take less
// than a budget: huge pictures with large speckle meet a hundred or more
// radii of up to a megabyte or so each.
class DiscStamps {
  public:
    static constexpr std::size_t budgetBytes = std::size_t(64) << 20;

    const DiscStamp& forRadius(int radius);

    // Forget every stamp if they take more than the budget. Only between
    // updates: placed discs point at their stamps.
    void trim();
    // Whether trim would forget them.
    bool overBudget() const { return bytes > budgetBytes; }

    // The discs of one update, in the order they are drawn, and sorted
    // into bands of rows.
    using Placed = PlacedDisc;
    std::vector<Placed> placed;
    DiscBands bands;

    // Per lane, for updates whose discs cover the plane many times over.
    std::array<OpenCells, 2> open;

  private:
    std::vector<DiscStamp> byRadius = std::vector<DiscStamp>(256);
    std::vector<bool> made = std::vector<bool>(256, false);
    std::size_t bytes = 0;
};

// The same cells as torvik::drawHeatDisc with a stamp of that radius, those
// of them whose targets lie in the band. With open, rows without open cells
// are passed by and the count is kept up to date.
void drawHeatDisc(const HeatCanvas& canvas, const DiscStamp& stamp, int cx, int cy, RowBand band = {},
                  OpenCells* open = nullptr);

// Bands of the sorted discs drawn until none is left, each taken from
// nextBand; lanes drawing at once share nextBand and bring their own open.
void drawDiscBands(const HeatCanvas& canvas, std::span<const DiscStamps::Placed> placed, const DiscBands& bands,
                   std::atomic<int>& nextBand, OpenCells& open);

// The motion, births and draws of one update, with the discs its living
// tongues draw appended to placed in order (not cleared); stamps are made
// on first use. Reads no heat.
void planTongues(int columns, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                 const SpawnArea& area, Random& random, DiscStamps& stamps, std::vector<DiscStamps::Placed>& placed);

// The same as torvik::updateTongues: planTongues, then the placed discs
// drawn band by band on both lanes.
void updateTongues(const HeatCanvas& canvas, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                   const SpawnArea& area, Random& random, DiscStamps& stamps, Lanes& lanes);

} // namespace torvik::optimised
