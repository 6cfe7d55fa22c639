#include "renderer/optimised/Lanes.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace torvik::optimised {

struct Lanes::Helper {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    const std::function<void(int, int)>* work = nullptr;
    std::exception_ptr failure; // what the last job threw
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
            std::exception_ptr thrown;
            try {
                (*work)(1, 2);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            failure = thrown;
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

int Lanes::count()
{
    if (!helper && !oneLane) {
        if (std::thread::hardware_concurrency() < 2) {
            oneLane = true;
        } else {
            try {
                auto made = std::make_unique<Helper>();
                made->thread = std::thread([h = made.get()] { h->loop(); });
                helper = std::move(made);
            } catch (const std::system_error&) {
                oneLane = true; // no thread to be had: the work runs alone
            } catch (const std::bad_alloc&) {
                // Alone this time; the next call tries again.
            }
        }
    }
    return oneLane || !helper ? 1 : 2;
}

void Lanes::run(const std::function<void(int, int)>& work)
{
    if (count() == 1) {
        work(0, 1);
        return;
    }
    {
        std::lock_guard lock(helper->mutex);
        helper->work = &work;
        helper->busy = true;
    }
    helper->wake.notify_one();
    // The helper reads work until it is done, so this lane's failure waits
    // for it too.
    std::exception_ptr thrown;
    try {
        work(0, 2);
    } catch (...) {
        thrown = std::current_exception();
    }
    std::unique_lock lock(helper->mutex);
    helper->done.wait(lock, [&] { return !helper->busy; });
    if (!thrown)
        thrown = std::exchange(helper->failure, nullptr);
    helper->failure = nullptr;
    lock.unlock();
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace torvik::optimised
