#include "DemoPicture.h"

#include "effect/FilterParameters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace torvik::cli {
namespace {

// Glyphs of 7 rows, top row first; '#' is ink.
struct Glyph {
    int width;
    std::array<std::string_view, 7> rows;
};

constexpr std::array<Glyph, 6> title{{
    {5, {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {5, {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {5, {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {5, {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {3, {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {5, {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
}};

constexpr double letterGap = 1.5; // cells between letters

double mix(double a, double b, double t) { return a + (b - a) * t; }

} // namespace

Frame paintTitlePicture(int width, int height)
{
    Frame frame(width, height);
    double cells = 0;
    for (const Glyph& glyph : title)
        cells += glyph.width + letterGap;
    cells -= letterGap;
    const double cell = std::max(1.0, std::min(height * 0.05, width * 0.8 / cells));
    const double left = (width - cells * cell) / 2;
    const double top = height * 0.6 - 3.5 * cell;

    // Whether a point of the picture (x right, y down) is ink.
    const auto ink = [&](double x, double y) {
        const int row = int(std::floor((y - top) / cell));
        if (row < 0 || row > 6)
            return false;
        double glyphLeft = left;
        for (const Glyph& glyph : title) {
            const int column = int(std::floor((x - glyphLeft) / cell));
            if (column >= 0 && column < glyph.width)
                return glyph.rows[std::size_t(row)][std::size_t(column)] == '#';
            glyphLeft += (glyph.width + letterGap) * cell;
        }
        return false;
    };

    for (int py = 0; py < height; ++py) {
        // Letters run from warm white at their top to deep amber below.
        const double inkDepth = std::clamp((py - top) / (7 * cell), 0.0, 1.0);
        const double inkColour[3] = {mix(200, 40, inkDepth), mix(236, 150, inkDepth), mix(255, 250, inkDepth)};
        // The ground is true black: the fire is born wherever the picture is
        // lit, so only the letters burn.
        const double ground[3] = {0, 0, 0};
        std::uint8_t* pixel = frame.row(height - 1 - py);
        for (int px = 0; px < width; ++px, pixel += 4) {
            // Four by four samples a pixel soften the letters' edges.
            int covered = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    covered += ink(px + (sx + 0.5) / 4, py + (sy + 0.5) / 4) ? 1 : 0;
            const double t = covered / 16.0;
            for (int c = 0; c < 3; ++c)
                pixel[c] = std::uint8_t(mix(ground[c], inkColour[c], t) + 0.5);
            pixel[3] = 255;
        }
    }
    return frame;
}

KeyTrack demoTrack()
{
    FilterParameters parameters = defaultParameters();
    parameters.velocity = 60;
    parameters.density = 40;
    parameters.useSpark = 1;
    parameters.sparkDensity = 15;
    parameters.useGlow = 1;
    parameters.glowVolume = 120;
    return makeTrack(parameters);
}

} // namespace torvik::cli
