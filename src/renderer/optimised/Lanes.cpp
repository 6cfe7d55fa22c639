#include "renderer/optimised/Lanes.h"

#include "renderer/optimised/SpinWait.h"

#include <atomic>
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
    std::condition_variable changed;
    const std::function<void(int, int)>* work = nullptr;
    std::exception_ptr failure; // what the last job threw
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};
    std::thread thread;

    void loop()
    {
        for (;;) {
            // Jobs come in bursts within a frame: the next is often a few
            // microseconds away.
            spinThenWait(mutex, changed, [&] { return busy.load() || stopping.load(); });
            if (stopping.load())
                return;
            try {
                (*work)(1, 2);
            } catch (...) {
                failure = std::current_exception();
            }
            busy.store(false);
            announce(mutex, changed);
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

Lanes Lanes::alone()
{
    Lanes lanes;
    lanes.useOneLane();
    return lanes;
}

Lanes::~Lanes()
{
    if (!helper)
        return;
    helper->stopping.store(true);
    announce(helper->mutex, helper->changed);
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
    helper->work = &work;
    helper->failure = nullptr;
    helper->busy.store(true);
    announce(helper->mutex, helper->changed);
    // The helper reads work until it is done, so this lane's failure waits
    // for it too.
    std::exception_ptr thrown;
    try {
        work(0, 2);
    } catch (...) {
        thrown = std::current_exception();
    }
    spinThenWait(helper->mutex, helper->changed, [&] { return !helper->busy.load(); });
    if (!thrown)
        thrown = std::exchange(helper->failure, nullptr);
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace torvik::optimised
