#include "renderer/optimised/StepHandover.h"

#include <chrono>
#include <exception>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace torvik::optimised {

namespace {

// Long enough to catch a step that is about to be ready, short enough not
// to burn a core while the other lane works for long.
constexpr std::chrono::microseconds spinTime{50};

void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

} // namespace

template <class Ready>
bool StepHandover::waitFor(Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + spinTime;
    for (;;) {
        for (int look = 0; look < 64; ++look) {
            if (failed.load(std::memory_order_acquire))
                return false;
            if (ready())
                return true;
            relax();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
    }
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return failed.load(std::memory_order_acquire) || ready(); });
    return !failed.load(std::memory_order_acquire);
}

void StepHandover::announce()
{
    // Taken and let go so that a lane between its last look and its sleep
    // cannot miss the news.
    {
        std::lock_guard lock(mutex);
    }
    changed.notify_all();
}

void StepHandover::run(Lanes& lanes, int count, const std::function<void(int, int)>& plan,
                       const std::function<void(int, int)>& paint)
{
    planned.store(0);
    painted.store(0);
    failed.store(false);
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
                    if (!waitFor([&] { return painted.load(std::memory_order_acquire) > n - depth; }))
                        return;
                    plan(n, n % depth);
                    planned.store(n + 1, std::memory_order_release);
                    announce();
                }
            } catch (...) {
                planFailure = std::current_exception();
                failed.store(true, std::memory_order_release);
                announce();
            }
        } else {
            try {
                for (int n = 0; n < count; ++n) {
                    if (!waitFor([&] { return planned.load(std::memory_order_acquire) > n; }))
                        return;
                    paint(n, n % depth);
                    painted.store(n + 1, std::memory_order_release);
                    announce();
                }
            } catch (...) {
                paintFailure = std::current_exception();
                failed.store(true, std::memory_order_release);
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
    const int handedOver = planned.load(std::memory_order_relaxed);
    waitFor([&] { return painted.load(std::memory_order_acquire) >= handedOver; });
}

} // namespace torvik::optimised
