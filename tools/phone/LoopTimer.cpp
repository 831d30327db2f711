/*
 * Keeps a single due time that a waiting thread watches; when it comes, the thread clears it and
 * queues the task. Setting an earlier time and ending the timer both wake the thread, which looks
 * at the state afresh after each wake.
 */
#include "tools/phone/LoopTimer.h"

#include "platform/windows/Window.h"

namespace phone {

LoopTimer::LoopTimer(std::function<void()> task) : task_(std::move(task)), thread_([this] { Run(); }) {}

LoopTimer::~LoopTimer() {
    *alive_ = false;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_one();
    thread_.join();
}

void LoopTimer::RunAt(Clock::time_point due) {
    {
        std::lock_guard lock(mutex_);
        if (due_ && *due_ <= due) return;
        due_ = due;
    }
    changed_.notify_one();
}

void LoopTimer::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (ending_) return;
        if (!due_) {
            changed_.wait(lock);
        } else if (Clock::now() < *due_) {
            changed_.wait_until(lock, *due_);
        } else {
            due_.reset();
            // The call carries its own copies of the flag and the task, so it touches no member of
            // a timer that may be gone.
            QueueLoopTask([alive = alive_, task = task_] {
                if (*alive) task();
            });
        }
    }
}

}  // namespace phone
