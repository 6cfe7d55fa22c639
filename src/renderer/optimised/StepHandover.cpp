/*
 * Runs steps as a two-lane pipeline: lane 0 plans and lane 1 paints, with the planned and painted
 * counters gating each side. The painter can also offer half of a paint job through shareState,
 * and a waiting planner takes it. Every change is followed by announce so that a sleeping lane
 * wakes. A failure sets failed, which ends every wait.
 */
#include "renderer/optimised/StepHandover.h"

#include "renderer/optimised/SpinWait.h"

#include <utility>

namespace torvik::optimised {

template <class Ready>
bool StepHandover::painterWait(Ready ready)
{
    spinThenWait(mutex, changed, [&] { return failed.load() || ready(); });
    return !failed.load();
}

template <class Ready>
bool StepHandover::plannerWait(Ready ready)
{
    for (;;) {
        // The planner also wakes for an offer, so it helps paint while its slots are full.
        spinThenWait(mutex, changed, [&] { return failed.load() || shareState.load() == offered || ready(); });
        if (failed.load())
            return false;
        int expected = offered;
        // This races share's own take-back on the same compare-exchange, so exactly one lane runs
        // work(1, 2).
        if (shareState.compare_exchange_strong(expected, taken)) {
            try {
                (*shared)(1, 2);
            } catch (...) {
                shareFailure = std::current_exception();
            }
            // Setting done releases share, which waits for it before work may go out of scope; the
            // loop then waits again.
            shareState.store(done);
            announce();
            continue;
        }
        if (ready())
            return true;
    }
}

void StepHandover::announce() { optimised::announce(mutex, changed); }

void StepHandover::run(Lanes& lanes, int count, const std::function<void(int, int)>& plan,
                       const std::function<void(int, int)>& paint)
{
    planned.store(0);
    painted.store(0);
    failed.store(false);
    shareState.store(none);
    sharing = lanes.count() == 2;
    std::exception_ptr planFailure;
    std::exception_ptr paintFailure;
    lanes.run([&](int lane, int laneCount) {
        if (laneCount == 1) {
            for (int n = 0; n < count; ++n) {
                plan(n, n % depth);
                paint(n, n % depth);
            }
            return;
        }
        if (lane == 0) {
            try {
                for (int n = 0; n < count; ++n) {
                    // Plan n reuses slot n % depth, so plan n − depth must be painted first. For
                    // example, n = 5 needs painted > 2, meaning step 2, which used slot 2, is
                    // done.
                    if (!plannerWait([&] { return painted.load() > n - depth; }))
                        return;
                    plan(n, n % depth);
                    planned.store(n + 1);
                    announce();
                }
                // The last steps may want a hand too.
                plannerWait([&] { return painted.load() == count; });
            } catch (...) {
                planFailure = std::current_exception();
                failed.store(true);
                announce();
            }
        } else {
            try {
                for (int n = 0; n < count; ++n) {
                    if (!painterWait([&] { return planned.load() > n; }))
                        return;
                    paint(n, n % depth);
                    painted.store(n + 1);
                    announce();
                }
            } catch (...) {
                paintFailure = std::current_exception();
                failed.store(true);
                announce();
            }
        }
    });
    if (planFailure)
        std::rethrow_exception(planFailure);
    if (paintFailure)
        std::rethrow_exception(paintFailure);
}

void StepHandover::drain()
{
    // The count is read once, so plans handed over after this point are not waited for.
    const int handedOver = planned.load();
    plannerWait([&] { return painted.load() >= handedOver; });
}

void StepHandover::share(const std::function<void(int, int)>& work)
{
    // Outside a run of two lanes nobody plans alongside.
    if (!sharing) {
        work(0, 1);
        return;
    }
    shared = &work;
    shareState.store(offered);
    announce();
    // The offer stands until it is taken back or done: work lives until
    // then, whatever this lane's share throws.
    std::exception_ptr thrown;
    try {
        work(0, 2);
    } catch (...) {
        thrown = std::current_exception();
    }
    int expected = offered;
    // If the planner never took the offer, it is withdrawn here and the second half runs on this
    // lane, unless the first half already threw.
    if (shareState.compare_exchange_strong(expected, taken)) {
        if (!thrown) {
            try {
                work(1, 2);
            } catch (...) {
                thrown = std::current_exception();
            }
        }
    } else {
        // The planner holds a pointer to work, so this lane must stay until the planner is done.
        spinThenWait(mutex, changed, [&] { return shareState.load() == done; });
    }
    shareState.store(none);
    std::exception_ptr plannerThrew = std::exchange(shareFailure, nullptr);
    // This lane's own exception takes precedence over the planner's.
    if (!thrown)
        thrown = plannerThrew;
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace torvik::optimised
