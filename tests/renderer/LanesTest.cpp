// The two lanes and the hand-over of planned steps between them: work done
// on both, failures brought back to the caller without a hang, and plans
// painted in their order, never overwritten before they are painted.

#include "renderer/optimised/Lanes.h"
#include "renderer/optimised/StepHandover.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace torvik::optimised {
namespace {

TEST(LanesTest, AFailureOnEitherLaneReachesTheCallerAfterBothAreDone)
{
    Lanes lanes;
    for (const int failing : {0, 1}) {
        std::atomic<int> finished{0};
        auto work = [&](int lane, int laneCount) {
            if (laneCount == 1 || lane == failing)
                throw std::runtime_error("lane " + std::to_string(lane));
            // The other lane takes its time: run must not return before.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = 1;
        };
        try {
            lanes.run(work);
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& error) {
            if (lanes.count() == 2) {
                EXPECT_EQ(std::string(error.what()), "lane " + std::to_string(failing));
                EXPECT_EQ(finished.load(), 1) << "the other lane was still running";
            }
        }
    }
    // The lanes work on afterwards.
    std::array<int, 2> done{};
    lanes.run([&](int lane, int) { done[std::size_t(lane)] = 1; });
    EXPECT_EQ(done[0], 1);
    EXPECT_EQ(done[1], lanes.count() == 2 ? 1 : 0);
}

// Plans that are the step's number, painted into a log.
struct Steps {
    static constexpr int count = 200;
    std::array<int, StepHandover::depth> slots{};
    std::vector<int> painted; // in paint order
    std::atomic<int> paintedCount{0};
    bool planRanAhead = false;

    void plan(int n, int slot)
    {
        // Plan n goes where plan n − depth was: that one must be painted.
        if (paintedCount.load() < n - StepHandover::depth + 1)
            planRanAhead = true;
        slots[std::size_t(slot)] = n;
    }

    void paint(int, int slot)
    {
        // Slow enough now and then for the planner to fill every slot.
        if (painted.size() % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        painted.push_back(slots[std::size_t(slot)]);
        paintedCount.store(int(painted.size()));
    }
};

TEST(StepHandoverTest, PlansArePaintedInOrderAndNotOverwrittenEarly)
{
    for (const bool oneLane : {false, true}) {
        Lanes lanes;
        if (oneLane)
            lanes.useOneLane();
        StepHandover handover;
        for (int run = 0; run < 3; ++run) {
            Steps steps;
            handover.run(
                lanes, Steps::count, [&](int n, int slot) { steps.plan(n, slot); },
                [&](int n, int slot) { steps.paint(n, slot); });
            ASSERT_EQ(steps.painted.size(), std::size_t(Steps::count));
            for (int n = 0; n < Steps::count; ++n)
                ASSERT_EQ(steps.painted[std::size_t(n)], n) << "one lane " << oneLane;
            EXPECT_FALSE(steps.planRanAhead);
        }
    }
}

TEST(StepHandoverTest, DrainWaitsForEveryPlanHandedOver)
{
    Lanes lanes;
    StepHandover handover;
    Steps steps;
    bool drained = true;
    handover.run(
        lanes, Steps::count,
        [&](int n, int slot) {
            if (n % 40 == 39) {
                handover.drain();
                drained = drained && steps.paintedCount.load() == n;
            }
            steps.plan(n, slot);
        },
        [&](int n, int slot) { steps.paint(n, slot); });
    EXPECT_TRUE(drained);
    EXPECT_EQ(steps.painted.size(), std::size_t(Steps::count));
}

// An allocation failure while planning or painting stops both lanes and
// comes back from run, whichever lane had it; the hand-over works on.
TEST(StepHandoverTest, AFailureStopsBothLanesAndIsThrownToTheCaller)
{
    for (const bool oneLane : {false, true}) {
        Lanes lanes;
        if (oneLane)
            lanes.useOneLane();
        StepHandover handover;
        for (const bool inPlan : {true, false}) {
            constexpr int failingStep = 37;
            Steps steps;
            int lastPlanned = -1;
            EXPECT_THROW(handover.run(
                             lanes, Steps::count,
                             [&](int n, int slot) {
                                 if (inPlan && n == failingStep)
                                     throw std::bad_alloc();
                                 lastPlanned = n;
                                 steps.plan(n, slot);
                             },
                             [&](int n, int slot) {
                                 if (!inPlan && n == failingStep)
                                     throw std::bad_alloc();
                                 steps.paint(n, slot);
                             }),
                         std::bad_alloc)
                << "in plan " << inPlan << ", one lane " << oneLane;
            // Nothing past the failure is painted, and the planner stops
            // within the plans it could hand over.
            EXPECT_LE(steps.painted.size(), std::size_t(failingStep));
            EXPECT_LT(lastPlanned, failingStep + StepHandover::depth);

            Steps again;
            handover.run(
                lanes, Steps::count, [&](int n, int slot) { again.plan(n, slot); },
                [&](int n, int slot) { again.paint(n, slot); });
            EXPECT_EQ(again.painted.size(), std::size_t(Steps::count));
        }
    }
}

// Painting slower than planning: the waiting planner takes the second share
// of the painting, each share runs once a step, and a failure in either
// share comes back from run.
TEST(StepHandoverTest, AWaitingPlannerTakesAShareOfThePainting)
{
    Lanes lanes;
    if (lanes.count() == 1)
        GTEST_SKIP() << "one core";
    StepHandover handover;
    constexpr int count = 40;
    const std::thread::id planner = std::this_thread::get_id();
    std::vector<std::array<int, 2>> shares(count, {0, 0});
    std::atomic<int> takenByPlanner{0};
    handover.run(
        lanes, count, [](int, int) {},
        [&](int n, int) {
            handover.share([&](int lane, int laneCount) {
                if (laneCount == 1) {
                    ++shares[std::size_t(n)][0];
                    ++shares[std::size_t(n)][1];
                    return;
                }
                if (std::this_thread::get_id() == planner)
                    ++takenByPlanner;
                // Long enough for a sleeping planner to wake.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                ++shares[std::size_t(n)][std::size_t(lane)];
            });
        });
    for (int n = 0; n < count; ++n)
        EXPECT_EQ(shares[std::size_t(n)], (std::array<int, 2>{1, 1})) << "step " << n;
    EXPECT_GT(takenByPlanner.load(), 0);

    for (const int failing : {0, 1})
        EXPECT_THROW(handover.run(
                         lanes, count, [](int, int) {},
                         [&](int n, int) {
                             handover.share([&](int lane, int) {
                                 std::this_thread::sleep_for(std::chrono::microseconds(200));
                                 if (n == 20 && lane == failing)
                                     throw std::bad_alloc();
                             });
                         }),
                     std::bad_alloc)
            << "share " << failing;
}

} // namespace
} // namespace torvik::optimised
