#pragma once

// A thread of the module's own that burns one job at a time, so that OBS's
// threads only copy frames in and out. The next job and the last result
// each have one slot, guarded by one lock that the caller holds while it
// reads the result and fills the next job. The worker swaps the slots with
// a job of its own, so their buffers are reused from frame to frame.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace torvik::obs {

template <class Job>
class OneSlotWorker {
  public:
    // work burns a job in place, on the worker's thread, without the lock.
    explicit OneSlotWorker(std::function<void(Job&)> work) : work(std::move(work)) {}
    OneSlotWorker(const OneSlotWorker&) = delete;
    OneSlotWorker& operator=(const OneSlotWorker&) = delete;
    ~OneSlotWorker() { stop(); }

    // Guards the slots and the flags below, and whatever else the owner
    // shares between its thread and work.
    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex); }

    // With the lock held: whether a job is handed over and not yet burnt.
    // While it is, job() is the worker's.
    bool busy() const { return pending; }
    // The slot to fill before hand().
    Job& job() { return next; }
    // Whether result() holds a job burnt since the last take().
    bool ready() const { return finished; }
    Job& result() { return last; }
    void take() { finished = false; }

    // With the lock held: hands job() over, starting the thread on the first.
    void hand()
    {
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
        pending = true;
        handed.notify_one();
    }

    // With the lock held: waits until the job handed over is burnt.
    void waitIdle(std::unique_lock<std::mutex>& held)
    {
        burnt.wait(held, [this] { return !pending; });
    }
    // The same, at most until the deadline; false when it passed first.
    bool waitIdleUntil(std::unique_lock<std::mutex>& held, std::chrono::steady_clock::time_point deadline)
    {
        return burnt.wait_until(held, deadline, [this] { return !pending; });
    }

    // Stops the thread once the job it burns is done. The owner stops it
    // before anything work uses is destroyed.
    void stop()
    {
        {
            std::lock_guard held(mutex);
            stopping = true;
        }
        handed.notify_all();
        if (thread.joinable())
            thread.join();
    }

  private:
    void run()
    {
        Job mine;
        for (;;) {
            {
                std::unique_lock held(mutex);
                handed.wait(held, [this] { return stopping || pending; });
                if (stopping)
                    return;
                std::swap(mine, next);
            }
            try {
                work(mine);
            } catch (...) {
                // Memory ran out for a frame: it goes on as it came.
            }
            std::lock_guard held(mutex);
            std::swap(mine, last);
            finished = true;
            pending = false;
            burnt.notify_all();
        }
    }

    std::function<void(Job&)> work;
    std::mutex mutex;
    std::condition_variable handed;
    std::condition_variable burnt;
    Job next;
    Job last;
    bool pending = false;
    bool finished = false;
    bool stopping = false;
    std::thread thread;
};

} // namespace torvik::obs
