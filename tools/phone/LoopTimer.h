// A task that runs on the thread of this process's message loop
// (QueueLoopTask) at a time to come, for a program that serves windows and
// has work due later. A thread of the timer's own sleeps until then, by the
// steady clock: the time of day, which a user or a test may set, does not
// move it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace phone {

class LoopTimer {
public:
    using Clock = std::chrono::steady_clock;

    // `task` runs on the loop thread each time a due time set comes.
    explicit LoopTimer(std::function<void()> task);
    // Ends the timer's thread; a due time not yet come is dropped, and a
    // call already queued on the loop does nothing. Call on the loop thread
    // (or with no loop running).
    ~LoopTimer();
    LoopTimer(const LoopTimer&) = delete;
    LoopTimer& operator=(const LoopTimer&) = delete;

    // Queues the task for the loop at `due`; a due time already set stays
    // when it comes first. Safe from any thread.
    void RunAt(Clock::time_point due);

private:
    void Run();

    std::function<void()> task_;
    // Whether the timer lives, for the calls it queued; read and written on
    // the loop thread only.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> due_;
    bool ending_ = false;
    std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace phone
