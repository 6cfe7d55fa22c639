// The clip simulation of the MLT service on a synthetic clip: any order of
// frames gives the frames of a straight run, the saved states stay within
// their bound, and a source that cannot be read during a run-up is said.

#include "ClipSimulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace torvik::mlt {
namespace {

constexpr int width = 48;
constexpr int height = 36;

// A bright block that moves a column a frame and wraps, so that every
// frame's mask differs from the one before.
std::vector<std::uint8_t> sourceOf(std::int32_t frame)
{
    std::vector<std::uint8_t> source(frameBytes(width, height), 0);
    for (int y = 4; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int column = (x + frame) % width;
            std::fill_n(source.begin() + (y * width + column) * 4, 4, std::uint8_t(0xFF));
        }
    return source;
}

FilterParameters sparksAndDrops()
{
    FilterParameters p = defaultParameters();
    p.useSpark = 1;
    p.useDroplet = 1;
    p.dropDensity = 255;
    p.dropSize = 200;
    return p;
}

ClipAccess accessTo(const FilterParameters& parameters, std::vector<std::int32_t>* read = nullptr)
{
    return {.trackAt = [parameters](std::int32_t) { return makeTrack(parameters); },
            .sourceAt =
                [read](std::int32_t frame, std::span<std::uint8_t> source) {
                    if (read != nullptr)
                        read->push_back(frame);
                    const auto bytes = sourceOf(frame);
                    std::copy(bytes.begin(), bytes.end(), source.begin());
                    return true;
                },
            .overSourceAt = {}};
}

std::vector<std::uint8_t> renderAt(ClipSimulation& simulation, std::int32_t frame, const ClipAccess& access)
{
    const auto source = sourceOf(frame);
    std::vector<std::uint8_t> destination(source.size());
    EXPECT_EQ(simulation.render(frame, width, height, source, destination, access), FrameOutcome::rendered);
    return destination;
}

std::vector<std::vector<std::uint8_t>> straightRun(const ClipAccess& access, int frames)
{
    ClipSimulation simulation;
    std::vector<std::vector<std::uint8_t>> rendered;
    for (int frame = 0; frame < frames; ++frame)
        rendered.push_back(renderAt(simulation, frame, access));
    return rendered;
}

// The simulation's frames are the execute path's, in the renderer's own
// layout and in MLT's top-down RGBA alike (where every pixel is drawn,
// whatever the destination held).
TEST(ClipSimulation, AStraightRunGivesTheExecutePathsFramesInEitherLayout)
{
    struct Case {
        const char* name;
        bool topDown;
        bool overSource;
    };
    const Case cases[] = {
        {"the renderer's own layout", false, false},
        {"top-down RGBA, the fire alone", true, false},
        {"top-down RGBA, the fire over the source", true, true},
    };
    const FilterParameters parameters = sparksAndDrops();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipAccess access = accessTo(parameters);
        access.overSourceAt = [&c](std::int32_t) { return c.overSource; };
        ClipSimulation simulation;
        ExecutePath path;
        if (c.topDown) {
            simulation.useTopDownRgba();
            path.renderer.channelOrder = ChannelOrder::rgba;
        }
        path.renderer.overSource = c.overSource;
        OwningFrameRecord record(width, height);
        record.record.frameCount = std::numeric_limits<std::int32_t>::max();
        for (std::int32_t frame = 0; frame < 12; ++frame) {
            SCOPED_TRACE(frame);
            record.source = sourceOf(frame);
            if (c.topDown) {
                std::fill(record.destination.begin(), record.destination.end(), std::uint8_t(0x5A));
                record.setTopDownFrames(width, height, record.source.data(), record.destination.data());
            } else {
                record.destination = record.source;
                record.setSource(width, height, record.source.data());
                record.setDestination(width, height, record.destination.data());
            }
            record.record.frameIndex = frame;
            record.useSettings(makeTrack(parameters));
            ASSERT_EQ(path.renderFrame(record.record), FrameOutcome::rendered);
            EXPECT_EQ(renderAt(simulation, frame, access), record.destination);
        }
    }
}

TEST(ClipSimulation, AnyOrderOfFramesGivesTheStraightRunsFrames)
{
    struct Case {
        const char* name;
        int stateInterval;
        std::size_t stateMemory;
        std::vector<std::int32_t> order;
    };
    const Case cases[] = {
        {"a jump forward, then on", 10, 1 << 24, {37, 38, 39, 40, 41}},
        {"back and forth across saved states", 10, 1 << 24, {0, 1, 2, 45, 12, 13, 59, 20, 21, 3, 58}},
        {"a state after every frame", 1, 1 << 24, {30, 5, 29, 6, 31}},
        {"no memory for states: every jump back runs up from the start", 10, 0, {25, 3, 40, 39}},
        {"the same frame twice, and pairs swapped as parallel rendering hands them",
         10,
         1 << 24,
         {8, 8, 10, 9, 12, 11, 11, 13}},
    };
    const ClipAccess access = accessTo(sparksAndDrops());
    const auto straight = straightRun(access, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSimulation simulation;
        simulation.setStateInterval(c.stateInterval);
        simulation.setStateMemory(c.stateMemory);
        for (std::int32_t frame : c.order) {
            SCOPED_TRACE(frame);
            EXPECT_EQ(renderAt(simulation, frame, access), straight[std::size_t(frame)]);
        }
    }
}

TEST(ClipSimulation, AJumpRunsUpFromTheNearestStateOverTheFramesBetween)
{
    std::vector<std::int32_t> read;
    const ClipAccess access = accessTo(defaultParameters(), &read);
    ClipSimulation simulation;
    simulation.setStateInterval(10);
    for (std::int32_t frame = 0; frame < 35; ++frame)
        renderAt(simulation, frame, access);
    EXPECT_TRUE(read.empty()) << "a straight run reads no other frame";

    // Back to 27: the state saved before frame 20, then 20 to 26 from the
    // clip.
    renderAt(simulation, 27, access);
    EXPECT_EQ(read, (std::vector<std::int32_t>{20, 21, 22, 23, 24, 25, 26}));
    EXPECT_EQ(simulation.statistics().statesRestored, 1);
    EXPECT_EQ(simulation.statistics().coldStarts, 0);
    EXPECT_FALSE(simulation.lastRunUpIncomplete());

    // On past the running simulation, with no state between: from it.
    read.clear();
    renderAt(simulation, 29, access);
    EXPECT_EQ(read, (std::vector<std::int32_t>{28}));
    // On past a state: from the state.
    read.clear();
    renderAt(simulation, 32, access);
    EXPECT_EQ(read, (std::vector<std::int32_t>{30, 31}));

    // Another fire: the states are of the old one, so a jump starts cold.
    simulation.forgetStates();
    read.clear();
    renderAt(simulation, 4, access);
    EXPECT_EQ(read, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(simulation.statistics().coldStarts, 1);
}

TEST(ClipSimulation, SavedStatesStayWithinTheirBoundOverALongClipWithJumps)
{
    const ClipAccess access = accessTo(sparksAndDrops());
    ClipSimulation simulation;
    simulation.setStateInterval(25);
    std::int64_t largest = 0;
    auto renderChecked = [&](std::int32_t frame) {
        renderAt(simulation, frame, access);
        const SimulationStatistics now = simulation.statistics();
        largest = std::max(largest, now.stateBytes + now.frameBytes + now.runUpBytes);
    };
    for (std::int32_t frame = 0; frame < 25; ++frame)
        renderChecked(frame);
    // Room for the frames kept drawn and five states and a half.
    const std::int64_t oneState = simulation.statistics().stateBytes;
    const std::int64_t keptFrames = simulation.statistics().frameBytes;
    ASSERT_GT(oneState, 0);
    ASSERT_GT(keptFrames, 0);
    const std::int64_t bound = keptFrames + oneState * 11 / 2;
    simulation.setStateMemory(std::size_t(bound));
    for (std::int32_t frame = 25; frame < 10000; ++frame) {
        renderChecked(frame);
        // A jump back every thousand frames, and on again.
        if (frame % 1000 == 999)
            renderChecked(frame - 60);
    }
    EXPECT_LE(largest, bound);
    EXPECT_EQ(simulation.statistics().statesKept, 5);
    // Each of the ten jumps back restores a state, and so does the jump
    // forward after each but the last.
    EXPECT_EQ(simulation.statistics().statesRestored, 19);

    // Less room than the kept frames alone take: every state goes, and the
    // frames kept drawn fit.
    simulation.setStateMemory(std::size_t(keptFrames / 2));
    renderAt(simulation, 10000, access);
    EXPECT_EQ(simulation.statistics().statesKept, 0);
    EXPECT_LE(simulation.statistics().frameBytes, keptFrames / 2);
    EXPECT_GT(simulation.statistics().frameBytes, 0);
}

// A frame asked for again is the one kept drawn only when its source is the
// same to the last byte; any other picture there is rendered from.
TEST(ClipSimulation, AFrameAskedForAgainIsKeptOnlyForTheSameSource)
{
    struct Case {
        const char* name;
        // The byte changed in the second request's source; none when
        // negative.
        std::ptrdiff_t changed;
    };
    const auto bytes = std::ptrdiff_t(frameBytes(width, height));
    const Case cases[] = {
        {"the same source", -1},
        {"the first byte changed", 0},
        {"a byte in the middle changed", bytes / 2 + 3},
        {"the last byte changed", bytes - 1},
    };
    const ClipAccess access = accessTo(sparksAndDrops());
    constexpr std::int32_t again = 9;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = sourceOf(again);
        if (c.changed >= 0)
            source[std::size_t(c.changed)] ^= 0x40;
        // What a straight run gives with that source at the frame.
        ClipSimulation reference;
        for (std::int32_t frame = 0; frame < again; ++frame)
            renderAt(reference, frame, access);
        std::vector<std::uint8_t> expected(source.size());
        ASSERT_EQ(reference.render(again, width, height, source, expected, access), FrameOutcome::rendered);

        ClipSimulation simulation;
        for (std::int32_t frame = 0; frame <= again; ++frame)
            renderAt(simulation, frame, access);
        const std::int64_t rendered = simulation.statistics().framesRendered;
        std::vector<std::uint8_t> destination(source.size());
        ASSERT_EQ(simulation.render(again, width, height, source, destination, access), FrameOutcome::rendered);
        EXPECT_EQ(destination, expected);
        EXPECT_EQ(simulation.statistics().framesRendered > rendered, c.changed >= 0)
            << "the kept frame is shown for the same source only";
    }
}

TEST(ClipSimulation, FingerprintsTellFramesThatDifferInAnyByte)
{
    // Lengths that fill the lanes' blocks exactly, and ones that end in a
    // part of a block or of a word.
    for (const std::size_t length : {std::size_t(32), std::size_t(100), std::size_t(4099)}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i)
            bytes[i] = std::uint8_t(i * 7);
        const std::uint64_t original = fingerprintOf(bytes);
        EXPECT_EQ(fingerprintOf(std::vector<std::uint8_t>(bytes)), original);
        for (std::size_t i = 0; i < length; ++i) {
            for (const std::uint8_t flip : {std::uint8_t(0x01), std::uint8_t(0x80)}) {
                bytes[i] ^= flip;
                EXPECT_NE(fingerprintOf(bytes), original) << "byte " << i;
                bytes[i] ^= flip;
            }
        }
        // Words that change places between lanes, and a frame one zero
        // byte longer.
        std::vector<std::uint8_t> swapped = bytes;
        std::swap_ranges(swapped.begin(), swapped.begin() + 8, swapped.begin() + 8);
        EXPECT_NE(fingerprintOf(swapped), original);
        std::vector<std::uint8_t> zeros(length, 0);
        std::vector<std::uint8_t> longer(length + 1, 0);
        EXPECT_NE(fingerprintOf(zeros), fingerprintOf(longer));
    }
}

// The host shows a picture as long as it likes: the simulation draws on
// frames nobody else holds, however many it renders meanwhile.
TEST(ClipSimulation, APictureTheHostHoldsIsNeverDrawnOver)
{
    const ClipAccess access = accessTo(sparksAndDrops());
    ClipSimulation simulation;
    std::vector<SharedFrame> held;
    std::vector<std::vector<std::uint8_t>> asDrawn;
    for (std::int32_t frame = 0; frame < 16; ++frame) {
        const auto source = sourceOf(frame);
        const ClipSimulation::Rendered rendered = simulation.render(frame, width, height, source, access);
        ASSERT_EQ(rendered.outcome, FrameOutcome::rendered);
        // Every third frame held on to, the others let go at once.
        if (frame % 3 == 0) {
            held.push_back(rendered.picture);
            asDrawn.emplace_back(rendered.picture.get(), rendered.picture.get() + source.size());
        }
    }
    // A jump back runs up over frames drawn too.
    renderAt(simulation, 2, access);
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(std::equal(asDrawn[i].begin(), asDrawn[i].end(), held[i].get())) << "frame " << i * 3;
}

TEST(ClipSimulation, AFrameWithoutMemoryToDrawOnShowsTheSource)
{
    ClipSimulation simulation;
    simulation.allocateFramesWith([](std::size_t) { return SharedFrame(); });
    const auto source = sourceOf(3);
    std::vector<std::uint8_t> destination(source.size(), 0x5A);
    EXPECT_EQ(simulation.render(3, width, height, source, destination, accessTo(defaultParameters())),
              FrameOutcome::outOfMemory);
    EXPECT_EQ(destination, source);
}

// What a host keeps for its run-ups (a frame read ahead) counts within the
// bound: the states make room for it, and beyond them the kept frames.
TEST(ClipSimulation, RunUpMemoryTakesRoomFromTheStates)
{
    const ClipAccess access = accessTo(sparksAndDrops());
    ClipSimulation measured;
    measured.setStateInterval(5);
    for (std::int32_t frame = 0; frame < 5; ++frame)
        renderAt(measured, frame, access);
    const std::int64_t oneState = measured.statistics().stateBytes;
    const std::int64_t keptFrames = measured.statistics().frameBytes;
    ASSERT_GT(oneState, 0);
    const std::int64_t bound = keptFrames + oneState * 9 / 2;

    struct Case {
        const char* name;
        std::int64_t runUpBytes;
        std::int64_t statesKept;
    };
    const Case cases[] = {
        {"nothing held", 0, 4},
        {"a state's worth held", oneState, 3},
        {"all but the kept frames held", oneState * 9 / 2, 0},
        {"more than the bound held", bound + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipSimulation simulation;
        simulation.setStateInterval(5);
        simulation.setStateMemory(std::size_t(bound));
        simulation.setRunUpBytes(std::size_t(c.runUpBytes));
        for (std::int32_t frame = 0; frame < 60; ++frame) {
            renderAt(simulation, frame, access);
            const SimulationStatistics now = simulation.statistics();
            if (c.runUpBytes <= bound)
                ASSERT_LE(now.stateBytes + now.frameBytes + now.runUpBytes, bound) << "frame " << frame;
            else
                ASSERT_EQ(now.stateBytes + now.frameBytes, 0) << "frame " << frame;
        }
        EXPECT_EQ(simulation.statistics().statesKept, c.statesKept);
        EXPECT_EQ(simulation.statistics().runUpBytes, c.runUpBytes);
    }
}

TEST(ClipSimulation, ASourceThatCannotBeReadDuringARunUpIsSaidAndTheFireStartsAnew)
{
    ClipAccess access = accessTo(defaultParameters());
    access.sourceAt = [](std::int32_t frame, std::span<std::uint8_t> source) {
        if (frame == 6)
            return false;
        const auto bytes = sourceOf(frame);
        std::copy(bytes.begin(), bytes.end(), source.begin());
        return true;
    };
    ClipSimulation simulation;
    renderAt(simulation, 10, access);
    EXPECT_TRUE(simulation.lastRunUpIncomplete());
    EXPECT_EQ(simulation.unreadableFrame(), 6);
    // The next frame follows the one shown, without a run-up.
    renderAt(simulation, 11, access);
    EXPECT_FALSE(simulation.lastRunUpIncomplete());
}

} // namespace
} // namespace torvik::mlt
