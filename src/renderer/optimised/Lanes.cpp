#include "renderer/optimised/Lanes.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace torvik::optimised {

struct Lanes::Helper {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    const std::function<void(int, int)>* work = nullptr;
    bool busy = false;
    bool stopping = false;
    std::thread thread;

    void loop()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return busy || stopping; });
            if (stopping)
                return;
            lock.unlock();
            (*work)(1, 2);
            lock.lock();
            busy = false;
            done.notify_one();
        }
    }
};

Lanes::Lanes() = default;

Lanes::Lanes(const Lanes& other) : oneLane(other.oneLane) {}

Lanes& Lanes::operator=(const Lanes& other)
{
    oneLane = oneLane || other.oneLane;
    return *this;
}

Lanes::~Lanes()
{
    if (!helper)
        return;
    {
        std::lock_guard lock(helper->mutex);
        helper->stopping = true;
    }
    helper->wake.notify_one();
    helper->thread.join();
}

void Lanes::run(const std::function<void(int, int)>& work)
{
    if (!helper && !oneLane) {
        if (std::thread::hardware_concurrency() < 2) {
            oneLane = true;
        } else {
            auto made = std::make_unique<Helper>();
            try {
                made->thread = std::thread([h = made.get()] { h->loop(); });
                helper = std::move(made);
            } catch (const std::system_error&) {
                oneLane = true; // no thread to be had: the work runs alone
            }
        }
    }
    if (oneLane || !helper) {
        work(0, 1);
        return;
    }
    {
        std::lock_guard lock(helper->mutex);
        helper->work = &work;
        helper->busy = true;
    }
    helper->wake.notify_one();
    work(0, 2);
    std::unique_lock lock(helper->mutex);
    helper->done.wait(lock, [&] { return !helper->busy; });
}

} // namespace torvik::optimised
