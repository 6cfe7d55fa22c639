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

#include <climits>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace torvik::optimised {

struct DiscStamp {
    int reach = 0; // cells from the centre: the disc spans 2 × reach + 1 cells
    // Rows of the boxes are pitch apart, padded with 16 cells that never
    // take a value so that a row's last cells can be read a vector at once.
    std::size_t pitch = 0;
    // Layer k holds each cell's k-th possible winner; threshold 0 is none.
    std::vector<std::vector<std::uint8_t>> thresholds;
    std::vector<std::vector<std::uint8_t>> values;
    // Per layer and row, the columns from first to end − 1 that hold any:
    // rims are narrow and the later layers sparse.
    struct Span {
        int first = 0;
        int end = 0;
    };
    std::vector<std::vector<Span>> spans;

    static DiscStamp of(int radius);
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

    // The discs of one update, in the order they are drawn.
    struct Placed {
        const DiscStamp* stamp;
        int cx;
        int cy;
    };
    std::vector<Placed> placed;

  private:
    std::vector<DiscStamp> byRadius = std::vector<DiscStamp>(256);
    std::vector<bool> made = std::vector<bool>(256, false);
    std::size_t bytes = 0;
};

// Heat plane rows first to end − 1.
struct RowBand {
    int first = 0;
    int end = INT_MAX;
};

// The same cells as torvik::drawHeatDisc with a stamp of that radius, those
// of them whose targets lie in the band.
void drawHeatDisc(const HeatCanvas& canvas, const DiscStamp& stamp, int cx, int cy, RowBand band = {});

// The motion, births and draws of one update, with the discs its living
// tongues draw appended to placed in order (not cleared); stamps are made
// on first use. Reads no heat.
void planTongues(int columns, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                 const SpawnArea& area, Random& random, DiscStamps& stamps, std::vector<DiscStamps::Placed>& placed);

// Placed discs drawn in their order, those of their cells whose targets lie
// in the band.
void drawDiscs(const HeatCanvas& canvas, std::span<const DiscStamps::Placed> placed, RowBand band = {});

// The row that splits the placed discs' target rows into two bands of
// about equal work, for drawing them on two lanes.
int balancedSplitRow(const HeatCanvas& canvas, std::span<const DiscStamps::Placed> placed);

// The same as torvik::updateTongues: planTongues, then drawDiscs. A cell's value after a run of discs
// depends on its own history alone, so the discs of an update are drawn in
// their order on both lanes, each lane over its own half of the rows.
void updateTongues(const HeatCanvas& canvas, ParticleList& tongues, std::uint8_t density, const TongueMotion& motion,
                   const SpawnArea& area, Random& random, DiscStamps& stamps, Lanes& lanes);

} // namespace torvik::optimised
