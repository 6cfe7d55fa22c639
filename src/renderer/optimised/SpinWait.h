#pragma once

// Waiting for the other lane: a short spin for news that is about to come
// (a wake-up from sleep costs tens of microseconds, many times a frame),
// then asleep, so that a lane waiting for long burns no core.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace torvik::optimised {

inline constexpr std::chrono::microseconds spinTime{50};

// Wait until ready() holds. Whoever makes it hold must then take and let go
// of mutex before notifying changed, so that the news cannot fall between
// the last look and the sleep.
template <class Ready>
void spinThenWait(std::mutex& mutex, std::condition_variable& changed, Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + spinTime;
    do {
        for (int look = 0; look < 64; ++look) {
            if (ready())
                return;
#if defined(__x86_64__) || defined(__i386__)
            _mm_pause();
#endif
        }
    } while (std::chrono::steady_clock::now() < deadline);
    std::unique_lock lock(mutex);
    changed.wait(lock, ready);
}

// Tell a lane waiting in spinThenWait that what it waits for may hold.
inline void announce(std::mutex& mutex, std::condition_variable& changed)
{
    {
        std::lock_guard lock(mutex);
    }
    changed.notify_all();
}

} // namespace torvik::optimised
