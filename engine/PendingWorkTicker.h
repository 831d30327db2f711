// The engine's beat for its pending work, which falls due by the clock: a
// thread that, every period, has the engine window's thread run a function
// between two window messages (QueueLoopTask). The window thread does the work, so it
// never meets a request or a store event half-way; while one call waits to
// be run (a long bulk command), no second one is queued. A call that says
// more work is due at once (it served one portion of it) is queued again
// at once, behind the window messages that wait meanwhile, instead of
// waiting for the next beat.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class PendingWorkTicker {
public:
    // Starts the beat. `serve` runs on the loop thread only and returns
    // whether more is due at once.
    PendingWorkTicker(std::chrono::milliseconds period, std::function<bool()> serve);
    // Stops the beat; a call already queued does nothing. Call on the loop
    // thread (or with no loop running).
    ~PendingWorkTicker();
    PendingWorkTicker(const PendingWorkTicker&) = delete;
    PendingWorkTicker& operator=(const PendingWorkTicker&) = delete;

private:
    struct Shared {
        std::function<bool()> serve;
        bool alive = true;              // read and written on the loop thread only
        std::atomic<bool> queued{false};
    };

    void Beat();
    // Queues a call of `serve` on the loop thread.
    static void Queue(std::shared_ptr<Shared> shared);

    std::chrono::milliseconds period_;
    std::shared_ptr<Shared> shared_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
