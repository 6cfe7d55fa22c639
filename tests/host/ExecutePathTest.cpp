#include "host/ExecutePath.h"

#include "HostFrame.h"
#include "renderer/LayerOver.h"
#include "support/AddressSpace.h"
#include "support/FrameRows.h"
#include "support/TestPicture.h"
#include "support/VectorLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>

namespace torvik {
namespace {

using testing::HostFrame;

constexpr int lastKeyedFrame = 100;

// A key at every frame from 0 to 100 whose density is the frame number, so
// the density of the evaluated parameters tells the frame they were taken at.
KeyTrack framedTrack(std::int32_t dialogFrame, const std::function<void(FilterParameters&)>& edit = {})
{
    FilterParameters p = defaultParameters();
    if (edit)
        edit(p);
    p.density = 0;
    KeyTrack track = makeTrack(p);
    for (int frame = 1; frame <= lastKeyedFrame; ++frame) {
        p.density = std::uint8_t(frame);
        setKey(track, frame, p);
    }
    track.setDialogFrame(dialogFrame);
    return track;
}

// The renderer clears both flags once it has acted on them.
void consumeFlags(ExecutePath& path)
{
    path.renderer.buffers.warmUpPending = false;
    path.renderer.buffers.reseedPending = false;
}

TEST(ExecutePath, FieldFactorAndFrameNumber)
{
    struct Case {
        const char* what;
        std::int16_t fieldFlags;
        std::int32_t frameIndex;
        std::int32_t frameCount;
        std::int32_t dialogFrame;
        int height; // handed to the renderer, for a map 6 rows high
        std::int32_t frame;
    };
    const Case cases[] = {
        {"fields 0x0100: double height, half frame", 0x0100, 7, 100, 0, 12, 3},
        {"fields 0x0200", 0x0200, 9, 100, 0, 12, 4},
        {"fields 0x0800", 0x0800, 7, 100, 0, 12, 3},
        {"0x0400 cancels fields", 0x0500, 7, 100, 0, 6, 7},
        {"0x0400 cancels every field bit", 0x0F00, 7, 100, 0, 6, 7},
        {"other bits are no fields", 0x00FF, 7, 100, 0, 6, 7},
        {"positive dialog frame wins", 0, 10, 100, 40, 6, 40},
        {"dialog frame clamped to the count", 0, 10, 30, 40, 6, 30},
        {"dialog frame 0: host frame", 0, 10, 100, 0, 6, 10},
        {"negative dialog frame: host frame", 0, 10, 100, -40, 6, 10},
        {"dialog frame halved for fields", 0x0100, 10, 100, 40, 12, 20},
        {"negative frame gives 0", 0, -3, 100, 0, 6, 0},
        {"negative frame with fields gives 0", 0x0100, -3, 100, 0, 12, 0},
        {"beyond the count gives the count", 0, 150, 100, 0, 6, 100},
        {"count clamped before halving", 0x0100, 150, 99, 0, 12, 49},
        {"negative count gives 0", 0, 10, -5, 0, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = std::make_unique<ExecutePath>();
        HostFrame frame(8, 6);
        frame.useSettings(framedTrack(c.dialogFrame));
        frame.record.fieldFlags = c.fieldFlags;
        frame.record.frameIndex = c.frameIndex;
        frame.record.frameCount = c.frameCount;

        const FramePlan plan = path->prepare(frame.record);
        EXPECT_TRUE(plan.render);
        EXPECT_EQ(plan.width, 8);
        EXPECT_EQ(plan.height, c.height);
        EXPECT_EQ(plan.frame, c.frame);
        EXPECT_EQ(plan.parameters.density, c.frame);
        EXPECT_TRUE(path->renderer.buffers.fit(8, c.height));
        EXPECT_EQ(plan.destination, frame.destination.data());
        EXPECT_EQ(plan.source, frame.source.data());
    }
}

TEST(ExecutePath, WithoutSettingsTheDefaultsApplyAndTheHostFrameCounts)
{
    struct Case {
        const char* what;
        bool nullBlock; // a settings handle whose block is gone
        std::int16_t fieldFlags;
        std::int32_t frameIndex;
        std::int32_t frame;
    };
    const Case cases[] = {
        {"frame 0", false, 0, 0, 0},
        {"frame 5", false, 0, 5, 5},
        {"negative frame gives 0", false, 0, -3, 0},
        {"beyond the count", false, 0, 250, 100},
        {"fields halve", false, 0x0100, 1, 0},
        {"handle without a block", true, 0, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = std::make_unique<ExecutePath>();
        HostFrame frame(8, 6);
        if (c.nullBlock)
            frame.record.settingsHandle = &frame.settingsBlock;
        frame.record.fieldFlags = c.fieldFlags;
        frame.record.frameIndex = c.frameIndex;

        FramePlan plan = path->prepare(frame.record);
        EXPECT_TRUE(plan.render);
        EXPECT_EQ(plan.parameters, defaultParameters());
        EXPECT_EQ(plan.frame, c.frame);
        EXPECT_TRUE(plan.planesRemade); // the first size always makes planes

        // The same size again restarts only at frame 0.
        consumeFlags(*path);
        plan = path->prepare(frame.record);
        EXPECT_EQ(plan.planesRemade, c.frame == 0);
        EXPECT_EQ(path->renderer.buffers.warmUpPending, c.frame == 0);
    }
}

TEST(ExecutePath, PlanesAreRemadeAtANewSizeAndAtFrameZero)
{
    struct Step {
        int width;
        int height;
        std::int16_t fieldFlags;
        std::int32_t frameIndex;
        bool remade;
    };
    const Step steps[] = {
        {8, 8, 0, 0, true},        // the first planes
        {8, 8, 0, 0, true},        // frame 0 again
        {8, 8, 0, 1, false},       // the simulation goes on
        {8, 8, 0, 2, false},       // and on
        {9, 8, 0, 3, true},        // a new width
        {9, 6, 0, 4, true},        // a new height
        {9, 6, 0, 5, false},       // and on
        {9, 3, 0x0100, 12, false}, // 3 rows as fields: the same 6-row frame
        {9, 4, 0x0100, 14, true},  // 4 rows as fields: 8
        {9, 4, 0x0100, 1, true},   // frame 1 as fields is frame 0
    };
    auto path = std::make_unique<ExecutePath>();
    int stepNumber = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(stepNumber++));
        HostFrame frame(step.width, step.height);
        frame.useSettings(framedTrack(0));
        frame.record.fieldFlags = step.fieldFlags;
        frame.record.frameIndex = step.frameIndex;
        // Heat left by earlier frames must survive unless the planes are
        // remade.
        if (!path->renderer.buffers.heatPlane.empty())
            path->renderer.buffers.heatPlane[0] = 99;
        path->renderer.buffers.velocityAccumulator = 7;
        consumeFlags(*path);

        const FramePlan plan = path->prepare(frame.record);
        const WorkBuffers& buffers = path->renderer.buffers;
        EXPECT_TRUE(plan.render);
        EXPECT_EQ(plan.planesRemade, step.remade);
        EXPECT_EQ(buffers.warmUpPending, step.remade);
        EXPECT_EQ(buffers.reseedPending, step.remade);
        EXPECT_EQ(buffers.velocityAccumulator, step.remade ? 0 : 7);
        EXPECT_EQ(buffers.heatPlane.at(0), step.remade ? 0 : 99);
        EXPECT_EQ(path->state.lastWidth, plan.width);
        EXPECT_EQ(path->state.lastHeight, plan.height);
        EXPECT_EQ(buffers.heatPlane.size(), std::size_t(plan.width + 4) * std::size_t(plan.height + 5));
    }
}

TEST(ExecutePath, RestartTests)
{
    struct Case {
        const char* what;
        std::function<void(FilterParameters&)> edit;
        bool reseed;
    };
    const Case cases[] = {
        {"nothing changed", [](FilterParameters&) {}, false},
        {"keyed values alone do not restart", [](FilterParameters& p) { p.velocity = 99; }, false},
        {"mask type", [](FilterParameters& p) { p.maskType = 1; }, true},
        {"transition switched on", [](FilterParameters& p) { p.useTransition = 1; }, true},
        {"transition type", [](FilterParameters& p) { p.effectType = 2; }, true},
        {"phase", [](FilterParameters& p) { p.phase = 7; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = std::make_unique<ExecutePath>();
        HostFrame frame(8, 6);
        frame.useSettings(framedTrack(0));
        frame.record.frameIndex = 1;
        path->prepare(frame.record);
        consumeFlags(*path);

        FilterParameters edited = defaultParameters();
        c.edit(edited);
        frame.useSettings(framedTrack(0, c.edit));
        frame.record.frameIndex = 2;
        const FramePlan plan = path->prepare(frame.record);
        EXPECT_FALSE(plan.planesRemade);
        EXPECT_EQ(path->renderer.buffers.reseedPending, c.reseed);
        EXPECT_FALSE(path->renderer.buffers.warmUpPending);
        EXPECT_EQ(path->state.lastMaskType, edited.maskType);
        EXPECT_EQ(path->state.lastUseTransition, edited.useTransition);
        EXPECT_EQ(path->state.lastEffectType, edited.effectType);
        EXPECT_EQ(path->state.lastPhase, edited.phase);
    }
}

TEST(ExecutePath, ATransitionReseedsEveryFrameItIsOnAndOnceWhenSwitchedOff)
{
    const bool transitionOn[] = {true, true, true, false, false};
    const bool reseed[] = {true, true, true, true, false};
    auto path = std::make_unique<ExecutePath>();
    HostFrame frame(8, 6);
    frame.useSettings(framedTrack(0));
    frame.record.frameIndex = 1;
    path->prepare(frame.record);
    for (std::size_t i = 0; i < std::size(transitionOn); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 2));
        consumeFlags(*path);
        frame.useSettings(framedTrack(0, [&](FilterParameters& p) { p.useTransition = transitionOn[i]; }));
        frame.record.frameIndex = int(i) + 2;
        path->prepare(frame.record);
        EXPECT_EQ(path->renderer.buffers.reseedPending, reseed[i]);
    }
}

TEST(ExecutePath, FramesThatCannotBeDrawnChangeNothing)
{
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t least = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* what;
        std::function<void(HostFrame&)> spoil;
    };
    const Case cases[] = {
        {"no destination map", [](HostFrame& f) { f.record.destinationMap = nullptr; }},
        {"destination handle without a block", [](HostFrame& f) { f.destinationHandle = nullptr; }},
        {"destination without pixels", [](HostFrame& f) { f.destinationMap.pixels = nullptr; }},
        {"no source map", [](HostFrame& f) { f.record.sourceMap = nullptr; }},
        {"source handle without a block", [](HostFrame& f) { f.sourceHandle = nullptr; }},
        {"source without pixels", [](HostFrame& f) { f.sourceMap.pixels = nullptr; }},
        {"width 0", [](HostFrame& f) { f.destinationMap.right = f.destinationMap.left; }},
        {"negative width", [](HostFrame& f) { f.destinationMap.left = 20; }},
        {"height 0", [](HostFrame& f) { f.destinationMap.bottom = 0; }},
        {"negative height", [](HostFrame& f) { f.destinationMap.top = 9; }},
        {"negative height with fields",
         [](HostFrame& f) {
             f.destinationMap.top = 9;
             f.record.fieldFlags = 0x0100;
         }},
        {"width beyond int",
         [](HostFrame& f) {
             f.destinationMap.left = least;
             f.destinationMap.right = most;
         }},
        {"negative width beyond int",
         [](HostFrame& f) {
             f.destinationMap.left = most;
             f.destinationMap.right = least;
         }},
        {"field height beyond int",
         [](HostFrame& f) {
             f.destinationMap.bottom = most;
             f.record.fieldFlags = 0x0100;
         }},
        {"planes beyond int",
         [](HostFrame& f) {
             f.destinationMap.right = 100000;
             f.destinationMap.bottom = 100000;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = std::make_unique<ExecutePath>();
        HostFrame good(8, 6);
        good.record.frameIndex = 1;
        path->prepare(good.record);
        consumeFlags(*path);
        const FrameSetupState before = path->state;

        // Settings that would restart the simulation, were they read.
        HostFrame frame(8, 6);
        frame.useSettings(framedTrack(0, [](FilterParameters& p) {
            p.maskType = 3;
            p.useTransition = 1;
            p.phase = 200;
        }));
        c.spoil(frame);
        const FramePlan plan = path->prepare(frame.record);
        EXPECT_FALSE(plan.render);
        EXPECT_FALSE(plan.planesRemade);
        EXPECT_TRUE(path->state.executeTrack == before.executeTrack);
        EXPECT_EQ(path->state.lastMaskType, before.lastMaskType);
        EXPECT_EQ(path->state.lastUseTransition, before.lastUseTransition);
        EXPECT_EQ(path->state.lastPhase, before.lastPhase);
        EXPECT_EQ(path->state.lastWidth, 8);
        EXPECT_EQ(path->state.lastHeight, 6);
        EXPECT_TRUE(path->renderer.buffers.fit(8, 6));
        EXPECT_FALSE(path->renderer.buffers.reseedPending);
        EXPECT_FALSE(path->renderer.buffers.warmUpPending);

        EXPECT_EQ(plan.outcome, FrameOutcome::declined);
        EXPECT_EQ(path->execute(frame.record), 0);
        EXPECT_EQ(path->renderFrame(frame.record), FrameOutcome::declined);
        EXPECT_TRUE(frame.destinationUntouched());
    }
}

// A host may hand a source of another size than the destination. Only the
// source's own bounds say how much memory it holds (its row spacing is not
// consulted), so it is read inside them: the part both share is rendered
// from, the rest is taken as transparent black. The source ends at a page
// that faults when touched.
TEST(ExecutePath, ASourceOfAnotherSizeIsReadOnlyInsideItsBounds)
{
    constexpr int width = 64;
    constexpr int height = 48;
    struct Case {
        const char* what;
        int sourceWidth;
        int sourceHeight;
        std::int32_t rowBytes;
        std::int16_t fieldFlags;
        bool transition;
    };
    const Case cases[] = {
        {"fewer rows", 64, 8, 64 * 4, 0, false},
        {"fewer rows under a transition", 64, 8, 64 * 4, 0, true},
        {"narrower", 20, 48, 20 * 4, 0, false},
        {"narrower and shorter under a transition", 7, 5, 7 * 4, 0, true},
        {"wider and taller", 100, 60, 100 * 4, 0, false},
        {"wider, fewer rows", 90, 30, 90 * 4, 0, true},
        {"rows said to be far apart", 64, 8, 64 * 4 * 10, 0, false},
        {"rows said to overlap", 64, 8, 4, 0, false},
        {"fewer rows with fields", 64, 4, 64 * 4, 0x0100, false},
        {"empty", 0, 0, 0, 0, false},
        {"inverted", -5, 10, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fields = fieldFactorOf(c.fieldFlags);
        const std::size_t sourceRows = std::size_t(std::max(c.sourceHeight, 0)) * std::size_t(fields);
        const std::size_t sourceColumns = std::size_t(std::max(c.sourceWidth, 0));
        testing::GuardedBytes source(sourceColumns * sourceRows * 4);
        // A picture with bright patches, so that flames are born on it.
        for (std::size_t i = 0; i < source.size(); ++i)
            source.data()[i] = (i / 4 / 5) % 3 == 0 ? 0xF0 : std::uint8_t(i * 7);

        // What the rule says it is the same as: the shared part over
        // transparent black, at the destination's size.
        HostFrame expected(width, height / fields);
        expected.source.assign(std::size_t(width) * height * 4, 0);
        for (std::size_t y = 0; y < std::min<std::size_t>(sourceRows, height); ++y)
            std::copy_n(source.data() + y * sourceColumns * 4, std::min<std::size_t>(sourceColumns, width) * 4,
                        expected.source.begin() + std::ptrdiff_t(y * width * 4));
        expected.sourceMap.pixels = expected.source.data();
        // Fields render twice the map's rows.
        expected.destination.assign(expected.source.size(), testing::untouched);
        expected.destinationMap.pixels = expected.destination.data();

        HostFrame frame(width, height / fields);
        frame.destination.assign(expected.destination.size(), testing::untouched);
        frame.destinationMap.pixels = frame.destination.data();
        frame.sourceMap.right = c.sourceWidth;
        frame.sourceMap.bottom = c.sourceHeight;
        frame.sourceMap.rowBytes = c.rowBytes;
        frame.sourceMap.pixels = source.data();

        for (HostFrame* f : {&frame, &expected}) {
            f->record.fieldFlags = c.fieldFlags;
            f->useSettings(makeTrack([&] {
                FilterParameters p = defaultParameters();
                p.useSpark = 1;
                p.useTransition = c.transition ? 1 : 0;
                p.phase = 90;
                return p;
            }()));
        }
        auto path = std::make_unique<ExecutePath>();
        auto reference = std::make_unique<ExecutePath>();
        for (std::int32_t n = 0; n < 4; ++n) {
            frame.record.frameIndex = expected.record.frameIndex = n * fields;
            EXPECT_EQ(path->renderFrame(frame.record), FrameOutcome::rendered);
            EXPECT_EQ(reference->renderFrame(expected.record), FrameOutcome::rendered);
            ASSERT_TRUE(frame.destination == expected.destination) << "frame " << n;
        }
        EXPECT_FALSE(expected.destinationUntouched());
    }
}

// A host that keeps its frames top-down in red, green, blue, alpha (as
// frei0r hosts do) hands them over as they are, with a negative row spacing
// and the renderer set to its channel order, and may have the fire laid over
// the picture by the renderer. Every frame is the mirror image of what the
// module's own layout gives, laid over the picture afterwards where asked:
// on both paths and at every vector level, and from a source of another size.
TEST(ExecutePath, TopDownFramesInTheHostsChannelOrderMirrorTheModulesFrames)
{
    // Odd, and large enough for flames.
    constexpr int width = 161;
    constexpr int height = 121;
    struct Case {
        const char* what;
        std::function<void(FilterParameters&)> edit;
        bool over;
        int sourceHeight;
    };
    const Case cases[] = {
        {"defaults", {}, false, height},
        {"defaults over the picture", {}, true, height},
        {"sparks, drops and an orange glow over the picture",
         [](FilterParameters& p) {
             p.velocity = 56;
             p.useSpark = 1;
             p.sparkDensity = 200;
             p.useDroplet = 1;
             p.useGlow = 1;
             p.glowColor = 0x2080F0;
         },
         true, height},
        {"In, inverted, a custom palette, over the picture",
         [](FilterParameters& p) {
             p.maskType = maskIn;
             p.invert = 1;
             p.useCustomPalette = 1;
             p.paletteColors = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};
         },
         true, height},
        {"a page turning",
         [](FilterParameters& p) {
             p.useTransition = 1;
             p.effectType = effectPage;
             p.phase = 100;
         },
         false, height},
        {"a source of fewer rows, over the picture", {}, true, 70},
    };
    // The test picture, partly translucent and partly transparent in every
    // third row and opaque in the others (where the fire is blended over
    // whole runs of opaque pixels), as the module's frames hold it and as
    // the host holds it.
    std::vector<std::uint8_t> picture = testing::paintTestPicture(width, height);
    for (std::size_t i = 3; i < picture.size(); i += 4 * 7)
        if (i / (4 * width) % 3 == 0)
            picture[i] = i % 3 == 0 ? 0 : 128;

    testing::VectorLevels levels;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilterParameters parameters = defaultParameters();
        if (c.edit)
            c.edit(parameters);
        std::vector<std::uint8_t> source(picture.begin(),
                                         picture.begin() + std::ptrdiff_t(frameBytes(width, c.sourceHeight)));
        const std::vector<std::uint8_t> hostSource = testing::flipAndSwap(source, width, c.sourceHeight);
        for (const RenderPath renderPath : {RenderPath::optimised, RenderPath::reference}) {
            SCOPED_TRACE(renderPath == RenderPath::optimised ? "optimised" : "reference");
            levels.forEach([&] {
                HostFrame expected(width, height);
                std::fill(expected.source.begin(), expected.source.end(), std::uint8_t(0));
                std::copy(source.begin(), source.end(), expected.source.begin());
                expected.useSettings(makeTrack(parameters));
                HostFrame frame(width, height);
                std::vector<std::uint8_t> out(frameBytes(width, height), testing::untouched);
                frame.setTopDownFrames(width, height, hostSource.data(), out.data());
                frame.sourceMap.bottom = c.sourceHeight;
                frame.sourceMap.pixels =
                    const_cast<std::uint8_t*>(hostSource.data()) + frameBytes(width, c.sourceHeight - 1);
                frame.useSettings(makeTrack(parameters));
                auto modules = std::make_unique<ExecutePath>();
                auto hosts = std::make_unique<ExecutePath>();
                modules->renderer.path = hosts->renderer.path = renderPath;
                hosts->renderer.channelOrder = ChannelOrder::rgba;
                hosts->renderer.overSource = c.over;
                for (std::int32_t n = 0; n < 3; ++n) {
                    expected.record.frameIndex = frame.record.frameIndex = n;
                    ASSERT_EQ(modules->renderFrame(expected.record), FrameOutcome::rendered);
                    ASSERT_EQ(hosts->renderFrame(frame.record), FrameOutcome::rendered);
                    if (c.over)
                        for (std::size_t i = 0; i < expected.destination.size(); i += 4)
                            layPixelOver(&expected.destination[i], &expected.source[i]);
                    ASSERT_TRUE(testing::flipAndSwap(expected.destination, width, height) == out) << "frame " << n;
                }
                // Flames to colour, so that agreeing means something.
                const Plane& heat = modules->renderer.buffers.heatPlane;
                EXPECT_TRUE(std::any_of(heat.begin(), heat.end(), [](std::uint8_t v) { return v > 100; }));
            });
        }
    }
}

// A source whose bounds cannot describe memory is declined, like a
// destination that cannot.
TEST(ExecutePath, ASourceBeyondAnyMemoryIsDeclined)
{
    HostFrame frame(16, 12);
    frame.sourceMap.left = std::numeric_limits<std::int32_t>::min();
    frame.sourceMap.right = std::numeric_limits<std::int32_t>::max();
    frame.sourceMap.top = std::numeric_limits<std::int32_t>::min();
    frame.sourceMap.bottom = std::numeric_limits<std::int32_t>::max();
    auto path = std::make_unique<ExecutePath>();
    EXPECT_EQ(path->renderFrame(frame.record), FrameOutcome::declined);
    EXPECT_TRUE(frame.destinationUntouched());
}

TEST(ExecutePath, RenderableSizes)
{
    // 4 × (width + 4) × (height + 5) bytes must stay within an int.
    struct Case {
        std::int64_t width;
        std::int64_t height;
        bool renderable;
    };
    const Case cases[] = {
        {1, 1, true},         {0, 1, false},         {1, 0, false},
        {-1, 5, false},       {89478481, 1, true},   {89478482, 1, false},
        {1, 107374177, true}, {1, 107374178, false}, {std::int64_t(1) << 32, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRenderableSize(c.width, c.height), c.renderable) << c.width << " x " << c.height;
}

// Run in a child process: with the address space held short, the planes of a
// large frame cannot be made.
[[noreturn]] void runOutOfPlaneMemory()
{
    int failures = 0;
    const auto check = [&](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    auto path = std::make_unique<ExecutePath>();
    HostFrame frame(4000, 4000);
    frame.record.frameIndex = 5;

    std::int32_t result;
    FrameOutcome outcome;
    {
        const testing::AddressSpaceLimit limit(8u << 20);
        result = path->execute(frame.record);
        outcome = path->renderFrame(frame.record);
    }

    check(result == 0, "the result is 0");
    check(outcome == FrameOutcome::outOfMemory, "the frame is said to have run out of memory");
    check(frame.destinationUntouched(), "the destination is left as it came");
    check(path->renderer.buffers.maskPlane.empty() && path->renderer.buffers.heatPlane.empty(), "no planes remain");
    check(path->state.lastWidth == 0 && path->state.lastHeight == 0, "the size is forgotten");

    // With memory back, the same frame (not frame 0) makes its planes.
    const FramePlan plan = path->prepare(frame.record);
    check(plan.planesRemade && plan.render, "the next call makes the planes");
    check(path->renderer.buffers.fit(4000, 4000), "the planes fit");
    if (failures == 0)
        std::fprintf(stderr, "recovered\n");
    std::exit(failures == 0 ? 0 : 1);
}

// The Open dialog's preview renders a track of its own through the same
// steps: over frames past 0 its pictures are the host's, byte for byte.
TEST(ExecutePath, TrackFramesRenderAsHostFramesDo)
{
    const KeyTrack track = framedTrack(0, [](FilterParameters& p) { p.useSpark = 1; });
    ExecutePath host;
    ExecutePath preview;
    HostFrame frame(24, 18);
    std::vector<std::uint8_t> rendered(frame.destination.size());
    for (std::int32_t n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        KeyTrack shown = track;
        shown.setDialogFrame(n);
        frame.useSettings(shown);
        host.execute(frame.record);
        ASSERT_TRUE(preview.executeTrackFrame(track, n, 24, 18, rendered.data(), frame.source.data()));
        EXPECT_EQ(rendered, frame.destination);
    }
    EXPECT_EQ(preview.state.lastWidth, 24);
    EXPECT_EQ(preview.state.lastHeight, 18);
    EXPECT_EQ(preview.state.lastMaskType, host.state.lastMaskType);
}

TEST(ExecutePath, TrackFramesFollowTheirOwnSize)
{
    const KeyTrack track = framedTrack(0);
    ExecutePath path;
    // Room for both sizes below.
    HostFrame frame(20, 12);
    std::vector<std::uint8_t> rendered(frame.destination.size());
    ASSERT_TRUE(path.executeTrackFrame(track, 3, 16, 12, rendered.data(), frame.source.data()));
    EXPECT_EQ(path.renderer.buffers.width, 16);

    // Another size makes new planes.
    ASSERT_TRUE(path.executeTrackFrame(track, 4, 20, 10, rendered.data(), frame.source.data()));
    EXPECT_EQ(path.renderer.buffers.width, 20);
    EXPECT_EQ(path.state.lastHeight, 10);

    // Nothing to draw into renders nothing.
    EXPECT_FALSE(path.executeTrackFrame(track, 5, 16, 12, nullptr, frame.source.data()));
    EXPECT_FALSE(path.executeTrackFrame(track, 5, 0, 12, rendered.data(), frame.source.data()));
}

// A snapshot taken after a frame, restored into the same path after it has
// gone on or into a fresh one, renders the following frames byte for byte as
// the uninterrupted run did: for every part of the simulation that lives
// across frames (sparks, drops, the contour of In, birth, the accumulator of
// slow velocities, a restart pending from a change of mask type).

// A bright block n columns in from its first place, on black: moved a column
// a frame, every frame's mask differs.
void paintMovingBlock(std::vector<std::uint8_t>& source, int width, int n)
{
    std::fill(source.begin(), source.end(), 0);
    for (int y = 4; y < 14; ++y)
        for (int x = 5 + n; x < 20 + n; ++x)
            std::fill_n(source.begin() + (y * width + x) * 4, 4, 0xFF);
}

TEST(ExecutePath, ASnapshotRestoredRendersTheFramesThatFollowedIt)
{
    struct Case {
        const char* name;
        std::function<void(FilterParameters&, int)> edit;
    };
    const Case cases[] = {
        {"defaults", [](FilterParameters&, int) {}},
        {"sparks, drops and glow",
         [](FilterParameters& p, int) {
             p.useSpark = 1;
             p.useDroplet = 1;
             p.dropDensity = 255;
             p.dropSize = 200;
             p.useGlow = 1;
         }},
        {"in, born",
         [](FilterParameters& p, int) {
             p.maskType = maskIn;
             p.birth = 1;
         }},
        {"slow", [](FilterParameters& p, int) { p.velocity = 20; }},
        {"fast contour",
         [](FilterParameters& p, int) {
             p.velocity = 60;
             p.maskType = maskContour;
         }},
        {"mask type changes after the snapshot",
         [](FilterParameters& p, int frame) { p.maskType = frame < 6 ? maskBoth : maskOut; }},
    };
    constexpr int width = 40;
    constexpr int height = 30;
    constexpr int frames = 12;
    constexpr int saved = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFrame frame(width, height);
        auto renderAt = [&](ExecutePath& path, int n) {
            paintMovingBlock(frame.source, width, n);
            FilterParameters p = defaultParameters();
            c.edit(p, n);
            frame.useSettings(makeTrack(p));
            frame.record.frameIndex = n;
            EXPECT_EQ(path.renderFrame(frame.record), FrameOutcome::rendered);
            return frame.destination;
        };
        ExecutePath straight;
        std::vector<std::vector<std::uint8_t>> expected;
        PathSnapshot snapshot;
        for (int n = 0; n < frames; ++n) {
            expected.push_back(renderAt(straight, n));
            if (n == saved)
                snapshot = straight.snapshot();
        }
        ExecutePath fresh;
        renderAt(fresh, 0);
        for (ExecutePath* path : {&straight, &fresh}) {
            path->restore(snapshot);
            for (int n = saved + 1; n < frames; ++n) {
                SCOPED_TRACE(n);
                EXPECT_EQ(renderAt(*path, n), expected[std::size_t(n)]);
            }
        }
        // The copy keeps the carried planes, not the mask rebuilt each frame.
        EXPECT_EQ(snapshot.simulation.buffers.maskPlane.size(), 0u);
        EXPECT_GT(snapshot.bytes(), straight.renderer.buffers.heatPlane.size() * 2);
    }
}

// Frames that only step the simulation leave it exactly where drawn frames
// leave it: the next drawn frame is the same.
TEST(ExecutePath, FramesThatOnlySimulateMoveTheFireAsDrawnFramesDo)
{
    struct Case {
        const char* name;
        std::function<void(FilterParameters&, int)> edit;
    };
    const Case cases[] = {
        {"sparks, drops and glow",
         [](FilterParameters& p, int) {
             p.useSpark = 1;
             p.useDroplet = 1;
             p.useGlow = 1;
         }},
        {"a transition burning in",
         [](FilterParameters& p, int frame) {
             p.useTransition = 1;
             p.phase = std::uint8_t(20 + 15 * frame);
         }},
    };
    constexpr int width = 40;
    constexpr int height = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostFrame frame(width, height);
        auto renderAt = [&](ExecutePath& path, int n, FrameDrawing drawing) {
            paintMovingBlock(frame.source, width, n);
            FilterParameters p = defaultParameters();
            c.edit(p, n);
            frame.useSettings(makeTrack(p));
            frame.record.frameIndex = n;
            EXPECT_EQ(path.renderFrame(frame.record, drawing), FrameOutcome::rendered);
            return frame.destination;
        };
        ExecutePath drawn;
        ExecutePath simulated;
        for (int n = 0; n < 9; ++n) {
            renderAt(drawn, n, FrameDrawing::composed);
            renderAt(simulated, n, FrameDrawing::simulationOnly);
        }
        EXPECT_EQ(renderAt(simulated, 9, FrameDrawing::composed), renderAt(drawn, 9, FrameDrawing::composed));
    }
}

TEST(ExecutePathDeathTest, PlanesThatCannotBeMadeSkipTheFrameAndAreTriedAgain)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit this test sets";
#endif
    EXPECT_EXIT(runOutOfPlaneMemory(), ::testing::ExitedWithCode(0), "recovered");
}

} // namespace
} // namespace torvik
