/*
 * Checks the flame renderer, from its small helpers to whole frames. flameStepsOf converts a
 * velocity into step counts per frame through an accumulator the caller keeps; fireOffset turns a
 * tilt and an angle in degrees into a clamped plane offset; sparkRiseOf takes a percentage of the
 * height. The Scene fixture owns a FlameRenderer, a source picture, a destination frame and the
 * parameters; restart does what the host does on frame 0, sizing the work buffers and raising
 * reseedPending, and render calls renderFrame once per frame. Tests then read the heat, mask and
 * droplet planes, the pending flags and the destination bytes.
 */
#include "renderer/FlameRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace torvik {
namespace {

TEST(FlameStepsTest, VelocityToStepsPerFrame)
{
    struct Case {
        int velocity;
        std::vector<int> steps; // of the first frames after a reset
    };
    // Up to velocity 50 the steps are spread over 50 frames; each case's first frame after a reset
    // takes a step, and at 100 each frame takes 50.
    const Case cases[] = {
        {0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {10, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {25, {1, 0, 1, 0, 1, 0}},
        {50, {1, 1, 1, 1}},
        {51, {1, 1, 1, 1}},
        {100, {50, 50, 50}},
        {49, {1, 0, 1, 1, 1, 1, 1, 1}}, // 49 of every 50 frames, not every second one
    };
    for (const Case& c : cases) {
        // The accumulator starts at 0, as after a reset, and carries over between calls.
        int accumulator = 0;
        for (std::size_t frame = 0; frame < c.steps.size(); ++frame)
            EXPECT_EQ(flameStepsOf(c.velocity, accumulator), c.steps[frame])
                << "velocity " << c.velocity << " frame " << frame;
    }
}

TEST(FlameStepsTest, EveryVelocityUpTo50StepsThatManyTimesIn50Frames)
{
    for (int velocity = 1; velocity <= 50; ++velocity) {
        int accumulator = 0;
        int steps = 0;
        // 500 frames are ten rounds of 50, so velocity v must give exactly 10 × v steps; velocity
        // 10 gives 100.
        for (int frame = 0; frame < 500; ++frame)
            steps += flameStepsOf(velocity, accumulator);
        EXPECT_EQ(steps, velocity * 10) << velocity;
    }
}

TEST(FireOffsetTest, TiltAlongTheAngle)
{
    struct Case {
        float tilt;
        float angle;
        int x;
        int y;
    };
    // Results are truncated toward zero: 100 × cos 45° = 70.7 gives 70. A NaN tilt or a non-finite
    // radian angle gives no offset, and huge tilts are held to ±104 and ±105.
    const Case cases[] = {
        {10.0f, 0.0f, 10, 0},
        {10.0f, 90.0f, 0, 9},     // with 3.141592 for pi, sin falls just short of 1
        {100.0f, 180.0f, -99, 0}, // and cos just short of −1
        {100.0f, 45.0f, 70, 70},
        {0.0f, 33.0f, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 10.0f, 0, 0},
        {10.0f, std::numeric_limits<float>::infinity(), 0, 0},
        {10.0f, std::numeric_limits<float>::max(), 0, 0}, // the radian angle overflows
        {3e38f, 0.0f, 104, 0},                            // held to the plane's size
        {-3e38f, 90.0f, -104, -105},
    };
    for (const Case& c : cases) {
        // 104 and 105 are the limits the offset is held to.
        const FireOffset offset = fireOffset(c.tilt, c.angle, 104, 105);
        EXPECT_EQ(offset.x, c.x) << c.tilt << " at " << c.angle;
        EXPECT_EQ(offset.y, c.y) << c.tilt << " at " << c.angle;
    }
}

TEST(SparkRiseTest, PercentOfTheHeightAtLeastOne)
{
    struct Case {
        int sparkHeight;
        int height;
        int rise;
    };
    // The rise is sparkHeight percent of the height, raised to 1 when smaller: 3 % of 33 is 0.99,
    // so 1; 255 % of 1080 is 2754.
    const Case cases[] = {{0, 100, 1}, {50, 120, 60}, {1, 50, 1}, {3, 33, 1}, {255, 1080, 2754}, {100, 7, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(sparkRiseOf(c.sparkHeight, c.height), c.rise) << c.sparkHeight << " of " << c.height;
}

// A renderer with planes for a picture, a source and a destination.
struct Scene {
    int width;
    int height;
    std::unique_ptr<FlameRenderer> renderer = std::make_unique<FlameRenderer>();
    std::vector<std::uint8_t> source;
    // The destination starts at 0x5A rather than 0, so any byte the renderer leaves alone shows
    // up.
    std::vector<std::uint8_t> destination;
    FilterParameters parameters = defaultParameters();

    Scene(int w, int h)
        : width(w), height(h), source(std::size_t(4 * w * h), 0), destination(std::size_t(4 * w * h), 0x5A)
    {
        // A disc's radius is size × planeWidth × speckle / 1275, below 1 on
        // a small picture with the default speckle.
        parameters.speckle = 60;
        restart();
    }

    // What the host does on frame 0.
    void restart()
    {
        // Sizing the buffers must succeed for the scene's picture size.
        ASSERT_TRUE(renderer->buffers.reallocate(width, height));
        // The next rendered frame is expected to reseed and then clear this flag.
        renderer->buffers.reseedPending = true;
    }

    // An opaque white rectangle on a transparent frame.
    void paintRectangle(int left, int bottom, int right, int top)
    {
        // Rows run from bottom to top - 1, columns from left to right - 1; all four bytes are set
        // to 255.
        for (int y = bottom; y < top; ++y)
            for (int x = left; x < right; ++x)
                for (int k = 0; k < 4; ++k)
                    source[std::size_t(4 * (x + y * width) + k)] = 255;
    }

    void render(int frames = 1)
    {
        for (int frame = 0; frame < frames; ++frame)
            renderer->renderFrame(parameters, width, height, destination.data(), source.data(), width);
    }

    const Plane& heat() const { return renderer->buffers.heatPlane; }
    // Sums plane rows firstRow to lastRow inclusive over the full plane width, width + 4 columns.
    long heatIn(int firstRow, int lastRow) const
    {
        long sum = 0;
        const int planeWidth = width + 4;
        for (int row = firstRow; row <= lastRow; ++row)
            for (int column = 0; column < planeWidth; ++column)
                sum += heat()[std::size_t(row * planeWidth + column)];
        return sum;
    }
};

TEST(RenderFrameTest, NothingHappensWithoutPlanesOfTheFrameSize)
{
    Scene scene(40, 30);
    scene.paintRectangle(10, 5, 30, 15);
    const auto before = scene.destination;
    // A width that differs from the buffers, a zero width and a stride below the width must each
    // leave the destination untouched and the warm-up still pending.
    scene.renderer->renderFrame(scene.parameters, 41, 30, scene.destination.data(), scene.source.data(), 41);
    scene.renderer->renderFrame(scene.parameters, 0, 30, scene.destination.data(), scene.source.data(), 0);
    scene.renderer->renderFrame(scene.parameters, 40, 30, scene.destination.data(), scene.source.data(), 39);
    EXPECT_EQ(scene.destination, before);
    EXPECT_TRUE(scene.renderer->buffers.warmUpPending);

    WorkBuffers none;
    // reallocate refuses a zero width or a negative height, and fit refuses 0 × 0.
    EXPECT_FALSE(none.reallocate(0, 10));
    EXPECT_FALSE(none.reallocate(10, -1));
    EXPECT_FALSE(none.fit(0, 0));
}

TEST(RenderFrameTest, TheSameFramesGiveTheSameBytes)
{
    // Each run builds its own Scene from scratch, so equal results mean that frames depend only on
    // the parameters and the pictures.
    auto run = [](FilterParameters parameters) {
        Scene scene(64, 48);
        scene.parameters = parameters;
        scene.paintRectangle(20, 8, 44, 20);
        std::vector<Plane> states;
        for (int frame = 0; frame < 6; ++frame) {
            if (frame == 3) // the picture changes under the fire
                scene.paintRectangle(5, 30, 15, 40);
            scene.render();
            states.push_back(scene.renderer->buffers.heatPlane);
            states.push_back(scene.renderer->buffers.maskPlane);
            states.push_back(scene.destination);
        }
        return states;
    };
    // A second set of parameters reaches the contour mask, a direction of 7, a tilt and a faster
    // velocity.
    FilterParameters busy = defaultParameters();
    busy.velocity = 70;
    busy.maskType = maskContour;
    busy.flameDirection = 7;
    busy.rotationTilt = 20.0f;
    busy.rotationAngle = 30.0f;
    for (const FilterParameters& parameters : {defaultParameters(), busy}) {
        const auto first = run(parameters);
        EXPECT_EQ(run(parameters), first);
    }
}

// A square that moves right: following the subject, the fire moves with it;
// without, the tongues burn on where it was and the fire is left behind.
// On a still picture no birth cell ever leaves the mask, and following
// changes nothing.
TEST(RenderFrameTest, FollowingTheSubjectTheFireMovesWithAMovingPicture)
{
    constexpr int size = 16;
    constexpr int step = 4; // columns a frame
    constexpr int frames = 20;
    // The mean heat column against the square's middle column, in plane
    // columns, after the last frame.
    auto lag = [&](bool follow, bool moving) {
        Scene scene(160, 60);
        scene.renderer->settings.followSubject = follow;
        scene.parameters.velocity = 80; // 30 steps a frame: the flames cool within a frame
        int left = 20;
        for (int frame = 0; frame < frames; ++frame) {
            std::fill(scene.source.begin(), scene.source.end(), std::uint8_t(0));
            scene.paintRectangle(left, 20, left + size, 20 + size);
            scene.render();
            // left is not advanced after the last frame, so it still names the square that was
            // last painted.
            if (moving && frame + 1 < frames)
                left += step;
        }
        double sum = 0.0;
        double weight = 0.0;
        const int planeWidth = scene.width + 4;
        for (std::size_t cell = 0; cell < scene.heat().size(); ++cell) {
            // cell % planeWidth is the plane column of the cell, weighted by its heat.
            sum += double(scene.heat()[cell]) * double(int(cell % std::size_t(planeWidth)));
            weight += double(scene.heat()[cell]);
        }
        // Picture column x is plane column x + 2.
        const double middle = double(left + size / 2 + 2);
        // A scene with no heat at all returns -1e9, which fails the first two expectations.
        return std::pair{weight > 0.0 ? sum / weight - middle : -1e9, scene.destination};
    };
    const auto [followed, followedFrame] = lag(true, true);
    const auto [leftBehind, leftBehindFrame] = lag(false, true);
    EXPECT_LT(std::abs(followed), 3.0) << followed;
    // The square moves 19 × 4 = 76 columns, so a lag beyond 30 columns to the left means the fire
    // stayed behind.
    EXPECT_LT(leftBehind, -30.0) << leftBehind;
    // On a still square, following must not change a single destination byte.
    EXPECT_EQ(lag(true, false).second, lag(false, false).second);
}

TEST(RenderFrameTest, ABrightAreaBuildsFlamesThatRiseTheirWay)
{
    struct Case {
        std::uint8_t flameDirection;
        bool upwards;
    };
    // Direction 0 sends flames up the plane rows and 4 sends them down.
    for (const Case& c : {Case{0, true}, Case{4, false}}) {
        Scene scene(160, 120);
        scene.parameters.flameDirection = c.flameDirection;
        scene.paintRectangle(50, 40, 110, 80); // plane rows 43 to 82
        scene.render(4);
        // The plane has height + 5 rows, so 124 is the last row.
        const long above = scene.heatIn(83, 124);
        const long below = scene.heatIn(0, 42);
        const long inside = scene.heatIn(43, 82);
        EXPECT_GT(inside, 0);
        if (c.upwards) {
            EXPECT_GT(above, 20 * below) << above << " above, " << below << " below";
        } else {
            EXPECT_GT(below, 20 * above) << above << " above, " << below << " below";
        }
        // The columns beside the rectangle stay almost cold.
        long beside = 0;
        // Plane columns 0 to 29 lie well left of the rectangle, which starts at plane column 52;
        // 164 is the plane width.
        for (int row = 0; row < 125; ++row)
            for (int column = 0; column < 30; ++column)
                beside += scene.heat()[std::size_t(row * 164 + column)];
        EXPECT_LT(beside * 50, inside);
    }
}

TEST(RenderFrameTest, ATransparentSourceStaysCold)
{
    Scene scene(80, 60);
    for (std::size_t i = 0; i < scene.source.size(); i += 4)
        scene.source[i] = scene.source[i + 1] = scene.source[i + 2] = 255; // white, alpha 0
    // With useAlphaChannel at 0, a source pixel of alpha 0 is treated as empty, so the white
    // picture gives no heat over five frames.
    scene.parameters.useAlphaChannel = 0;
    scene.render(5);
    EXPECT_EQ(scene.heatIn(0, 64), 0);

    scene.parameters.useAlphaChannel = 1; // the alpha channel ignored: it burns
    scene.render(2);
    EXPECT_GT(scene.heatIn(0, 64), 0);
}

TEST(RenderFrameTest, WithoutATransitionFlamesAreDrawnOnTransparentBlack)
{
    Scene scene(80, 60);
    scene.paintRectangle(20, 10, 60, 30);
    scene.render(3);
    const int planeWidth = 84;
    int flames = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            const std::uint8_t* pixel = &scene.destination[std::size_t(4 * (x + y * 80))];
            // Picture pixel (x, y) reads heat from plane column x + 2, row y + 4.
            const bool hot = scene.heat()[std::size_t((y + 4) * planeWidth + x + 2)] != 0;
            // Row 0 is never composed; cold pixels stay transparent black.
            if (y == 0 || !hot) {
                ASSERT_TRUE(pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 0) << x << "," << y;
            } else {
                flames += pixel[3] != 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(flames, 500);
}

TEST(RenderFrameTest, AtTheEndsOfATransitionTheFireWaits)
{
    struct Case {
        std::uint8_t phase;
        bool showsSource; // else all zero
    };
    // At phase 0 the destination is the source copied through, and at phase 255 it is all zero; at
    // both ends no step runs.
    for (const Case& c : {Case{0, true}, Case{255, false}}) {
        Scene scene(40, 30);
        scene.paintRectangle(10, 5, 30, 15);
        scene.parameters.useTransition = 1;
        scene.parameters.phase = c.phase;
        scene.parameters.useGlow = 1;
        // Kept to show that no random draws are made while the fire waits.
        const Random random = scene.renderer->random;
        scene.render(2);
        EXPECT_EQ(scene.destination, c.showsSource ? scene.source : std::vector<std::uint8_t>(scene.source.size(), 0));
        EXPECT_TRUE(scene.renderer->buffers.warmUpPending);
        EXPECT_TRUE(scene.renderer->buffers.reseedPending);
        EXPECT_EQ(scene.renderer->buffers.velocityAccumulator, 0);
        EXPECT_EQ(scene.renderer->random, random);
        EXPECT_EQ(scene.heatIn(0, 34), 0);
    }
}

TEST(RenderFrameTest, ATransitionBurnsAlongItsEdge)
{
    Scene scene(80, 60);
    // A fully opaque white picture; any opaque pixel that is not pure white has been tinted by
    // flames.
    scene.paintRectangle(0, 0, 80, 60);
    scene.parameters.useTransition = 1;
    scene.parameters.effectType = effectPage;
    scene.parameters.effectDirection = 4;
    scene.parameters.phase = 100;
    scene.render(3);
    // The cut keeps the upper part of the picture, opaque; flames rise from
    // the edge and blend into it. Below the edge the frame is cleared.
    int opaque = 0, flames = 0, cleared = 0;
    for (std::size_t i = 0; i < scene.destination.size(); i += 4) {
        const std::uint8_t* pixel = &scene.destination[i];
        if (pixel[3] == 255)
            ++opaque;
        if (pixel[3] == 255 && !(pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255))
            ++flames;
        if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 0)
            ++cleared;
    }
    EXPECT_GT(opaque, 1500);
    EXPECT_GT(flames, 500);
    EXPECT_GT(cleared, 500);
}

TEST(RenderFrameTest, SparksAndDropsAddTheirHeat)
{
    // Returns the total heat after two frames and a copy of the droplet plane.
    auto heatWith = [](bool sparks, bool drops) {
        Scene scene(80, 60);
        scene.paintRectangle(20, 10, 60, 30);
        scene.parameters.speckle = 0; // no tongue discs: sparks and drops alone
        scene.parameters.useSpark = sparks;
        scene.parameters.useDroplet = drops;
        scene.parameters.velocity = 100;
        scene.parameters.dropSize = 10;
        scene.parameters.dropDensity = 255;
        scene.render(2);
        return std::make_pair(scene.heatIn(0, 64), scene.renderer->buffers.dropletPlane);
    };
    const auto [plain, noDrops] = heatWith(false, false);
    // Without sparks, drops or tongue discs the area gives no heat, and the droplet plane stays
    // all zero.
    EXPECT_EQ(plain, 0);
    EXPECT_TRUE(std::all_of(noDrops.begin(), noDrops.end(), [](auto v) { return v == 0; }));
    EXPECT_GT(heatWith(true, false).first, 0);
    const auto [dropHeat, drops] = heatWith(false, true);
    EXPECT_GT(dropHeat, 0);
    EXPECT_TRUE(std::any_of(drops.begin(), drops.end(), [](auto v) { return v > 20; }));
}

TEST(RenderFrameTest, SlowFramesWithoutAStepShowAnEmptyMask)
{
    struct Case {
        std::uint8_t maskType;
        bool flamesOnTheStepFrame;
        bool flamesOnTheNextFrame;
    };
    for (const Case& c : {Case{maskIn, true, false}, Case{maskOut, true, true}}) {
        Scene scene(80, 60);
        scene.paintRectangle(20, 10, 60, 30);
        // As in the velocity table, the first frame steps and the second does not.
        scene.parameters.velocity = 25; // a step every second frame
        scene.parameters.maskType = c.maskType;
        auto flames = [&] {
            return std::any_of(scene.destination.begin(), scene.destination.end(), [](auto v) { return v != 0; });
        };
        scene.render();
        // maskIn flames vanish on the frame without a step, while maskOut ones still show.
        EXPECT_EQ(flames(), c.flamesOnTheStepFrame) << int(c.maskType);
        scene.render();
        EXPECT_EQ(flames(), c.flamesOnTheNextFrame) << int(c.maskType);
    }
}

TEST(RenderFrameTest, TheGlowTintsAroundTheFire)
{
    Scene plain(80, 60), glowing(80, 60);
    for (Scene* scene : {&plain, &glowing})
        scene->paintRectangle(30, 10, 50, 25);
    glowing.parameters.useGlow = 1;
    plain.render(2);
    glowing.render(2);
    // Glow must not change the heat; it only affects how the frame is composed.
    EXPECT_EQ(plain.heat(), glowing.heat());
    int tintedOnlyByGlow = 0;
    for (std::size_t i = 0; i < plain.destination.size(); i += 4)
        if (plain.destination[i + 3] == 0 && glowing.destination[i + 3] != 0)
            ++tintedOnlyByGlow;
    // Pixels left transparent without glow but coloured with it show the tint around the fire.
    EXPECT_GT(tintedOnlyByGlow, 100);
}

TEST(RenderFrameTest, WarmUpAndReseedAreConsumed)
{
    Scene scene(40, 30);
    scene.paintRectangle(10, 5, 30, 15);
    // At velocity 0 only the first frame after a reset steps, and it consumes both pending flags.
    scene.parameters.velocity = 0;
    scene.render();
    EXPECT_FALSE(scene.renderer->buffers.warmUpPending);
    EXPECT_FALSE(scene.renderer->buffers.reseedPending);

    // Velocity 0 after a reset: one step on the first frame, then the fire
    // stands still and a raised reseed waits for a step.
    const Plane frozen = scene.heat();
    scene.renderer->buffers.reseedPending = true;
    scene.render(3);
    EXPECT_EQ(scene.heat(), frozen);
    EXPECT_TRUE(scene.renderer->buffers.reseedPending);
}

TEST(RenderFrameTest, BirthStartsFromNothing)
{
    Scene burnt(80, 60), born(80, 60);
    for (Scene* scene : {&burnt, &born})
        scene->paintRectangle(20, 10, 60, 30);
    born.parameters.birth = 1;
    burnt.render();
    born.render();
    // One step of fresh tongues heats the area (plane rows 13 to 32) and a
    // disc's reach around it; only the burnt-in fire has risen far above.
    EXPECT_GT(born.heatIn(13, 32), 0);
    // These plane rows lie far above the area; only fire that has been burnt in before the first
    // frame reaches them.
    EXPECT_EQ(born.heatIn(45, 64), 0);
    EXPECT_GT(burnt.heatIn(45, 64), 0);
}

TEST(RenderFrameTest, TheBordersOfTheHeatPlaneStayCold)
{
    Scene scene(40, 30);
    scene.paintRectangle(0, 0, 40, 30);
    scene.parameters.velocity = 60;
    scene.render(2);
    // The plane is 40 + 4 columns by 30 + 5 rows.
    const int planeWidth = 44, planeHeight = 35;
    for (int row = 0; row < planeHeight; ++row)
        for (int column = 0; column < planeWidth; ++column) {
            // Rows 0 to 2 and the last two rows, and the two outermost columns on each side, must
            // stay at zero.
            const bool border = row <= 2 || row >= planeHeight - 2 || column <= 1 || column >= planeWidth - 2;
            if (border) {
                ASSERT_EQ(scene.heat()[std::size_t(row * planeWidth + column)], 0) << column << "," << row;
            }
        }
    // Rows 3 to 32 must still hold heat, so the empty borders are not just an empty plane.
    EXPECT_GT(scene.heatIn(3, planeHeight - 3), 0);
}

} // namespace
} // namespace torvik
