#pragma once

// Steps planned on one lane and painted on the other. A step's draws and
// motion never read the planes it paints, so the calling lane plans step
// n + 1 (and a little further) while the helper paints step n; the helper
// paints the plans in their order, each into the planes as the step before
// left them, so the bytes are those of one lane doing both in turn.
//
// Plans live in depth slots owned by the caller: plan n is written into slot
// n % depth, and not before the painting of plan n − depth is done. Where
// painting is the slower half, the planner finds every slot full and waits;
// meanwhile it takes a share of the painting that the painter offers.

#include "renderer/optimised/Lanes.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace torvik::optimised {

class StepHandover {
  public:
    static constexpr int depth = 3;

    StepHandover() = default;
    // A copy starts afresh: nothing is handed over between runs.
    StepHandover(const StepHandover&) {}
    StepHandover& operator=(const StepHandover&) { return *this; }

    // plan(n, slot) for n = 0 to count − 1 on the calling lane and
    // paint(n, slot) for each on the other, in order; with one lane, each
    // plan is painted at once. A failure on either lane stops both, and what
    // was thrown is thrown here (the planner's first) once both have stopped.
    void run(Lanes& lanes, int count, const std::function<void(int, int)>& plan,
             const std::function<void(int, int)>& paint);

    // From within plan: wait until every plan handed over is painted (or the
    // painter has stopped), so that what those plans point to may change.
    void drain();

    // From within paint: work(0, 2) on this lane and work(1, 2) on the
    // planner if it comes to wait for the painter meanwhile, or else on this
    // lane after its own share; work(0, 1) on one lane. As with Lanes::run,
    // the two shares must not touch each other's bytes.
    void share(const std::function<void(int, int)>& work);

  private:
    // Wait until ready() holds or a lane has failed: a short spin, then
    // asleep. False when a lane has failed. The planner's wait takes the
    // shares offered meanwhile.
    template <class Ready>
    bool painterWait(Ready ready);
    template <class Ready>
    bool plannerWait(Ready ready);
    void announce();

    std::atomic<int> planned{0}; // plans handed over
    std::atomic<int> painted{0};
    std::atomic<bool> failed{false};

    enum Share { none, offered, taken, done };
    bool sharing = false; // whether a run has a planner to take shares
    std::atomic<int> shareState{none};
    const std::function<void(int, int)>* shared = nullptr;
    std::exception_ptr shareFailure; // what the planner's share threw

    std::mutex mutex;
    std::condition_variable changed;
};

} // namespace torvik::optimised
