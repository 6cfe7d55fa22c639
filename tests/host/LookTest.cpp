// Frames of a night town at 320 × 240, rendered through the loaded filter
// module as a host would, checked for the shape of what they show and saved
// as pictures under artifacts/look in the build tree.

#include "HostFrame.h"
#include "ModuleFixture.h"
#include "support/PngFile.h"
#include "support/TestPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace torvik {
namespace {

using testing::HostFrame;

constexpr int width = 320;
constexpr int height = 240;

class Look : public testing::ModuleFixture {
  protected:
    static void SetUpTestSuite()
    {
        ModuleFixture::SetUpTestSuite();
        std::filesystem::create_directories(directory);
    }

    // Render frames 0 to frames − 1 of constant parameters; the frame
    // holds the last one.
    static void render(HostFrame& frame, const FilterParameters& parameters, int frames)
    {
        frame.source = testing::paintTestPicture(width, height);
        frame.sourceMap.pixels = frame.source.data();
        frame.useSettings(makeTrack(parameters));
        frame.record.frameCount = frames - 1;
        for (int index = 0; index < frames; ++index) {
            frame.record.frameIndex = index;
            ASSERT_EQ(module->xFilter(0, &frame.recordHandle), 0);
        }
    }

    static void save(const std::string& name, const std::vector<std::uint8_t>& pixels)
    {
        const std::string path = (directory / (name + ".png")).string();
        EXPECT_EQ(testing::writePng(path, width, height, pixels), "");
    }

    static inline const std::filesystem::path directory = std::filesystem::path(TORVIK_ARTIFACTS) / "look";
};

// The flame layer laid over the picture by its alpha, as an editor would.
std::vector<std::uint8_t> over(const std::vector<std::uint8_t>& layer, const std::vector<std::uint8_t>& background)
{
    std::vector<std::uint8_t> out(layer.size());
    for (std::size_t i = 0; i < layer.size(); i += 4) {
        const int alpha = layer[i + 3];
        for (std::size_t k = 0; k < 3; ++k)
            out[i + k] = std::uint8_t((layer[i + k] * alpha + background[i + k] * (255 - alpha) + 127) / 255);
        out[i + 3] = 255;
    }
    return out;
}

// A grey checkerboard shows where a cut frame is transparent.
std::vector<std::uint8_t> checkerboard()
{
    std::vector<std::uint8_t> board(std::size_t(4 * width * height), 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t grey = ((x / 8 + y / 8) % 2) ? 90 : 60;
            std::fill_n(&board[std::size_t(4 * (x + y * width))], 3, grey);
        }
    return board;
}

// The mean row, bottom-up, weighted by a per-pixel amount.
template <class Weight>
double meanRow(Weight weight)
{
    double sum = 0.0, total = 0.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double w = weight(x, y);
            sum += w * y;
            total += w;
        }
    return total > 0.0 ? sum / total : -1.0;
}

std::uint8_t channel(const std::vector<std::uint8_t>& pixels, int x, int y, int k)
{
    return pixels[std::size_t(4 * (x + y * width) + k)];
}

TEST_F(Look, FlamesRiseFromTheLitPartsOfThePicture)
{
    // The mean row of the flames (weighted by their alpha) against that of
    // the lit pixels of the picture: flames going up sit above them, and
    // turned down they sit well below the rising ones.
    double flameRow[2] = {};
    double litRow = 0.0;
    const char* names[2] = {"fire", "fire-down"};
    for (int down = 0; down < 2; ++down) {
        HostFrame frame(width, height);
        FilterParameters parameters = defaultParameters();
        parameters.flameDirection = down ? 4 : 0;
        render(frame, parameters, 12);
        save(std::string(names[down]) + "-layer", frame.destination);
        save(names[down], over(frame.destination, frame.source));
        litRow = meanRow([&](int x, int y) {
            const int brightest = std::max(
                {channel(frame.source, x, y, 0), channel(frame.source, x, y, 1), channel(frame.source, x, y, 2)});
            return brightest > 0 ? 1.0 : 0.0;
        });
        flameRow[down] = meanRow([&](int x, int y) { return double(channel(frame.destination, x, y, 3)); });

        // The black sky above the town, away from the moon, stays unlit but
        // for the small fires of a few stars.
        int farFlames = 0;
        for (int y = height - 12; y < height; ++y)
            for (int x = width / 3; x < width / 2; ++x)
                farFlames += channel(frame.destination, x, y, 3) > 0 ? 1 : 0;
        EXPECT_LT(farFlames, 60) << names[down];
    }
    EXPECT_GT(flameRow[0], litRow + 5.0);
    EXPECT_LT(flameRow[1], flameRow[0] - 10.0);
}

TEST_F(Look, TransitionsCutAlongABurningEdge)
{
    struct Case {
        const char* name;
        std::uint8_t effectType;
        std::uint8_t direction;
        std::uint8_t phase;
    };
    const Case cases[] = {
        {"page-up", effectPage, 4, 110}, {"page-left", effectPage, 2, 150}, {"blend", effectBlend, 0, 90},
        {"gate", effectGate, 0, 120},    {"hole", effectHole, 0, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFrame frame(width, height);
        FilterParameters parameters = defaultParameters();
        parameters.useTransition = 1;
        parameters.effectType = c.effectType;
        parameters.effectDirection = c.direction;
        parameters.phase = c.phase;
        parameters.useSpark = 1;
        render(frame, parameters, 6);
        save(std::string("transition-") + c.name, over(frame.destination, checkerboard()));

        // The picture shows unchanged on one side; on the other it is cut
        // away (transparent, or a flame over transparency); flames blend into
        // the picture along the edge.
        int shown = 0, cut = 0, burning = 0;
        for (std::size_t i = 0; i < frame.destination.size(); i += 4) {
            if (frame.source[i + 3] == 0)
                continue; // the picture's own transparent corner
            const bool source = std::equal(&frame.destination[i], &frame.destination[i] + 4, &frame.source[i]);
            shown += source ? 1 : 0;
            cut += frame.destination[i + 3] < 255 ? 1 : 0;
            burning += !source && frame.destination[i + 3] != 0 ? 1 : 0;
        }
        EXPECT_GT(shown, width * height / 10);
        EXPECT_GT(cut, width * height / 20);
        EXPECT_GT(burning, width * height / 20);
    }
}

TEST_F(Look, PageEdgeWaves)
{
    // Direction 4 keeps the clip above the edge: find the lowest row of each
    // column that still shows it. A wavy edge rises and falls along the
    // width, in slow waves and a fine ripple.
    // Without tongues or sparks no flame hides the cut.
    HostFrame frame(width, height);
    FilterParameters parameters = defaultParameters();
    parameters.useTransition = 1;
    parameters.effectType = effectPage;
    parameters.effectDirection = 4;
    parameters.phase = 110;
    parameters.density = 0;
    render(frame, parameters, 1);
    std::vector<int> edge;
    for (int x = 0; x < width; ++x) {
        int y = 0;
        while (y < height && channel(frame.destination, x, y, 3) == 0)
            ++y;
        edge.push_back(y);
    }
    const auto [low, high] = std::minmax_element(edge.begin(), edge.end());
    EXPECT_GT(*high - *low, 15);
    // Count the turns between rising and falling, over flat stretches.
    int turns = 0, lastSlope = 0;
    for (std::size_t x = 1; x < edge.size(); ++x) {
        const int slope = edge[x] > edge[x - 1] ? 1 : edge[x] < edge[x - 1] ? -1 : 0;
        if (slope != 0 && lastSlope != 0 && slope != lastSlope)
            ++turns;
        if (slope != 0)
            lastSlope = slope;
    }
    EXPECT_GT(turns, 5);
}

TEST_F(Look, SparksDropsAndGlow)
{
    FilterParameters parameters = defaultParameters();
    parameters.useSpark = 1;
    parameters.sparkDensity = 80;
    parameters.useDroplet = 1;
    auto visible = [](const HostFrame& frame) {
        int count = 0;
        for (std::size_t i = 3; i < frame.destination.size(); i += 4)
            count += frame.destination[i] != 0 ? 1 : 0;
        return count;
    };
    HostFrame plain(width, height), glowing(width, height);
    render(plain, parameters, 12);
    parameters.useGlow = 1;
    parameters.glowColor = 0x1060FF;
    render(glowing, parameters, 12);
    save("sparks-drops", over(plain.destination, plain.source));
    save("sparks-drops-glow", over(glowing.destination, glowing.source));
    // The halo reaches well beyond the flames.
    EXPECT_GT(visible(glowing), visible(plain) + width * height / 20);
}

} // namespace
} // namespace torvik
