// Fixed scenes rendered through the execute path, each checked against the
// hash of its frames. A change of any output byte shows here; when a change
// is intended, the failure prints the new hash to put in the table.

#include "host/ExecutePath.h"

#include "HostFrame.h"
#include "support/TestPicture.h"
#include "support/VectorLevels.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace torvik {
namespace {

using testing::HostFrame;

constexpr int goldenWidth = 64;
constexpr int goldenHeight = 48;

// FNV-1a, 64 bits.
class FrameHash {
  public:
    void add(std::span<const std::uint8_t> bytes)
    {
        for (std::uint8_t b : bytes) {
            value ^= b;
            value *= 0x100000001B3u;
        }
    }
    std::uint64_t value = 0xCBF29CE484222325u;
};

std::string hex(std::uint64_t value)
{
    char text[19];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// How a render is run: the plain reference path, or the optimised one on
// the calling thread alone or on two lanes wherever it can split its work
// (the planes here are too small for it to choose to).
enum class Run { reference, oneLane, twoLanes };

// Render frames 0 to frames − 1 of a track over the test picture and hash
// every destination.
std::string renderAndHash(const KeyTrack& track, int frames, Run run, int width = goldenWidth,
                          int height = goldenHeight)
{
    auto path = std::make_unique<ExecutePath>();
    if (run == Run::reference)
        path->renderer.path = RenderPath::reference;
    if (run == Run::oneLane)
        path->renderer.laneUse = LaneUse::oneLane;
    if (run == Run::twoLanes)
        path->renderer.laneUse = LaneUse::twoLanes;
    HostFrame frame(width, height);
    frame.source = testing::paintTestPicture(width, height);
    frame.sourceMap.pixels = frame.source.data();
    frame.useSettings(track);
    frame.record.frameCount = frames - 1;
    FrameHash hash;
    for (int index = 0; index < frames; ++index) {
        frame.record.frameIndex = index;
        path->execute(frame.record);
        hash.add(frame.destination);
    }
    return hex(hash.value);
}

// The defaults, but with discs big enough to draw on a small frame (the
// default speckle gives a radius of 0 below about 360 pixels of width).
FilterParameters goldenBase()
{
    FilterParameters p = defaultParameters();
    p.speckle = 60;
    return p;
}

struct Golden {
    const char* name;
    void (*set)(FilterParameters&);
    const char* hash;
};

void transition(FilterParameters& p, std::uint8_t effectType, std::uint8_t direction, std::uint8_t phase)
{
    p.useTransition = 1;
    p.effectType = effectType;
    p.effectDirection = direction;
    p.phase = phase;
}

const Golden goldens[] = {
    {"defaults", [](FilterParameters&) {}, "d43d40209aaeb07e"},
    {"maskIn", [](FilterParameters& p) { p.maskType = maskIn; }, "b7b63676eede2aad"},
    {"maskOut", [](FilterParameters& p) { p.maskType = maskOut; }, "ed919b9c7feb1065"},
    {"maskContour", [](FilterParameters& p) { p.maskType = maskContour; }, "2442663cb30afb60"},
    {"invertWithoutAlpha",
     [](FilterParameters& p) {
         p.invert = 1;
         p.useAlphaChannel = 0;
     },
     "7d6201500ff0107e"},
    {"birthFast",
     [](FilterParameters& p) {
         p.birth = 1;
         p.velocity = 60;
     },
     "9cfff578cf7cee93"},
    {"slowIn",
     [](FilterParameters& p) {
         p.velocity = 25;
         p.maskType = maskIn;
     },
     "ce4742c554ab668d"},
    {"rightwardOffset",
     [](FilterParameters& p) {
         p.flameDirection = 6;
         p.rotationTilt = 12.0f;
         p.rotationAngle = 210.0f;
         p.speckle = 60;
         p.amplitude = 200;
     },
     "7ef5dcc862d3b59b"},
    {"blendUp", [](FilterParameters& p) { transition(p, effectBlend, 0, 100); }, "af12eb215a7676e6"},
    {"blendAcross", [](FilterParameters& p) { transition(p, effectBlend, 2, 60); }, "afbba24d80d92a3d"},
    {"blendTilted", [](FilterParameters& p) { transition(p, effectBlend, 5, 200); }, "034acab8353ad863"},
    {"pageBuild", [](FilterParameters& p) { transition(p, effectPage, 0, 128); }, "a0cb9133d2ca9510"},
    {"pageBurn", [](FilterParameters& p) { transition(p, effectPage, 3, 40); }, "3055d7ace0deab15"},
    {"pageRight", [](FilterParameters& p) { transition(p, effectPage, 6, 200); }, "35e52d57b1f2f13e"},
    {"pageLate", [](FilterParameters& p) { transition(p, effectPage, 1, 254); }, "acbe12cab76b47a5"},
    {"gate", [](FilterParameters& p) { transition(p, effectGate, 0, 90); }, "1a48bf3e74f84543"},
    {"gateFirst", [](FilterParameters& p) { transition(p, effectGate, 0, 1); }, "14a7b1b2cf20c751"},
    {"hole", [](FilterParameters& p) { transition(p, effectHole, 0, 200); }, "fc2a532557c3bc09"},
    {"transitionStart", [](FilterParameters& p) { transition(p, effectHole, 0, 0); }, "48b656dadafe4ad5"},
    {"transitionEnd", [](FilterParameters& p) { transition(p, effectPage, 4, 255); }, "68c00ea49d512325"},
    {"sparks",
     [](FilterParameters& p) {
         p.useSpark = 1;
         p.sparkDensity = 60;
         p.sparkChaos = 120;
         p.sparkHeight = 120;
     },
     "369b68269bd8f7fd"},
    {"drops",
     [](FilterParameters& p) {
         p.useDroplet = 1;
         p.dropSize = 30;
         p.dropDensity = 200;
     },
     "8066e110c608f312"},
    {"glow",
     [](FilterParameters& p) {
         p.useGlow = 1;
         p.glowSize = 4;
         p.glowVolume = 180;
         p.glowColor = 0x3080FF;
     },
     "dcdcf2d69e1629d4"},
    {"everythingFast",
     [](FilterParameters& p) {
         p.velocity = 90;
         p.useSpark = 1;
         p.useDroplet = 1;
         p.useGlow = 1;
         p.glowSize = 0;
     },
     "133c35bc5b122b76"},
    {"customPalette", [](FilterParameters& p) { p.useCustomPalette = 1; }, "aedc97496d3d1d50"},
    {"customStopsOutOfOrder",
     [](FilterParameters& p) {
         p.useCustomPalette = 1;
         p.paletteStops = {40, 200, 200, 90};
         p.paletteColors = {0x102030, 0x00FF00, 0xFF0000, 0x00FFFF};
     },
     "4e0253b4c9e32770"},
    {"opaqueFlames", [](FilterParameters& p) { p.alpha = 0; }, "ad40ead2b906c41d"},
    {"faintFlames", [](FilterParameters& p) { p.alpha = 255; }, "aff45056d4361ae0"},
};

// The reference path once, and the optimised one at every vector level
// this processor runs, on one lane and on two.
void expectGolden(const KeyTrack& track, int frames, const std::string& hash, const std::string& name,
                  int width = goldenWidth, int height = goldenHeight)
{
    EXPECT_EQ(renderAndHash(track, frames, Run::reference, width, height), hash) << name << " (reference)";
    testing::VectorLevels levels;
    levels.forEach([&] {
        EXPECT_EQ(renderAndHash(track, frames, Run::oneLane, width, height), hash) << name << " (one lane)";
        EXPECT_EQ(renderAndHash(track, frames, Run::twoLanes, width, height), hash) << name << " (two lanes)";
    });
}

TEST(GoldenFramesTest, FixedScenes)
{
    for (const Golden& golden : goldens) {
        FilterParameters parameters = goldenBase();
        golden.set(parameters);
        expectGolden(makeTrack(parameters), 4, golden.hash, golden.name);
    }
}

// A size whose rows end in a ragged piece of every vector width.
TEST(GoldenFramesTest, AnOddSize)
{
    FilterParameters sparks = goldenBase();
    sparks.useSpark = 1;
    sparks.useDroplet = 1;
    sparks.useGlow = 1;
    sparks.velocity = 60;
    expectGolden(makeTrack(sparks), 3, "91d58fa857610d84", "641 x 361, sparks, drops and glow", 641, 361);
}

// A frame large enough for its rows to be split over two lanes by the
// renderer's own choice. (The slow builds, Debug and emulated, leave it
// out: the scenes above split theirs on request.)
TEST(GoldenFramesTest, ALargeFrame)
{
    // One step a frame, as the defaults run.
    FilterParameters large = defaultParameters();
    large.useSpark = 1;
    expectGolden(makeTrack(large), 2, "44967882a61a60c8", "3840 x 2160, the defaults with sparks", 3840, 2160);
}

TEST(GoldenFramesTest, AKeyedTrackAcrossThirtyFrames)
{
    // A Gate that opens over the clip while the fire speeds up, turns and
    // changes colour, with sparks from frame 10 on.
    FilterParameters p = goldenBase();
    transition(p, effectGate, 0, 20);
    KeyTrack track = makeTrack(p);
    p.phase = 120;
    p.velocity = 80;
    p.useSpark = 1;
    p.rotationAngle = 90.0f;
    p.rotationTilt = 6.0f;
    p.glowColor = 0xFF4000;
    p.useGlow = 1;
    setKey(track, 10, p);
    p.phase = 230;
    p.velocity = 55;
    p.alpha = 90;
    p.flameDirection = 1;
    setKey(track, 29, p);
    expectGolden(track, 30, "edac7495d54109fb", "a keyed track");
}

} // namespace
} // namespace torvik
