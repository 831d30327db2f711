// The engine's wake-up for its pending work, which falls due by the clock: a
// thread that sleeps until the next due time and then has the engine window's
// thread run a function between two window messages (QueueLoopTask). The
// window thread does the work, so it never meets a request or a store event
// half-way; while one call waits to be run (a long bulk command), no second
// one is queued.
//
// The function says when work is due next; until then the thread sleeps
// without a system call (platform/base/Alarm.h), so an idle engine uses no
// processor time. A call that says more is due at once (it served one
// portion of it) is queued again at once, behind the window messages that
// wait meanwhile. Work queued meanwhile is told with Expect, which wakes the
// thread to wait for the earlier time. When the time of day is set, the
// function runs again at once, since what is due has changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/Alarm.h"

class PendingWorkTicker {
public:
    // When the function wants to run next: a clock time (Clock.h ClockMs;
    // one not after now means at once), nothing when no work waits.
    using Next = std::optional<std::int64_t>;

    // Starts the thread; `serve` runs at once on the loop thread, and from
    // then on when the time it returned has come. `serve` runs on the loop
    // thread only.
    explicit PendingWorkTicker(std::function<Next()> serve);
    // Stops the thread; a call already queued does nothing. Call on the loop
    // thread (or with no loop running).
    ~PendingWorkTicker();
    PendingWorkTicker(const PendingWorkTicker&) = delete;
    PendingWorkTicker& operator=(const PendingWorkTicker&) = delete;

    // Work falls due at `dueMs`: `serve` runs then at the latest. Call on the
    // loop thread, after the work is in what `serve` reads.
    void Expect(std::int64_t dueMs);

private:
    struct Shared {
        std::function<Next()> serve;
        bool alive = true;  // read and written on the loop thread only
        platform::Alarm alarm;
        std::mutex mutex;
        Next due;             // when `serve` runs next; guarded by mutex
        bool queued = false;  // a call is queued or running; guarded by mutex
    };

    void Sleep();
    // Queues a call of `serve` on the loop thread.
    static void Queue(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
