#include "engine/PendingWorkTicker.h"

#include "platform/base/Clock.h"
#include "platform/windows/Window.h"

PendingWorkTicker::PendingWorkTicker(std::function<Next()> serve) : shared_(std::make_shared<Shared>()) {
    shared_->serve = std::move(serve);
    // What fell due while no engine ran is served at once.
    shared_->due = platform::ClockMs();
    thread_ = std::thread([this] { Sleep(); });
}

PendingWorkTicker::~PendingWorkTicker() {
    shared_->alive = false;
    stopping_ = true;
    shared_->alarm.Ring();
    thread_.join();
}

void PendingWorkTicker::Expect(std::int64_t dueMs) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->due && *shared_->due <= dueMs) return;
        shared_->due = dueMs;
    }
    shared_->alarm.Ring();
}

void PendingWorkTicker::Sleep() {
    while (!stopping_) {
        Next due;
        {
            std::lock_guard lock(shared_->mutex);
            // While a call is queued, its answer (a ring) is what comes next.
            if (!shared_->queued) due = shared_->due;
            else due.reset();
        }
        platform::Alarm::End end = shared_->alarm.Wait(due);
        if (stopping_) break;
        if (end == platform::Alarm::End::Rung) continue;
        std::lock_guard lock(shared_->mutex);
        if (shared_->queued) continue;
        shared_->queued = true;
        Queue(shared_);
    }
}

void PendingWorkTicker::Queue(std::shared_ptr<Shared> shared) {
    QueueLoopTask([shared] {
        if (!shared->alive) return;
        Next next = shared->serve();
        if (next && *next <= platform::ClockMs()) {
            // The message loop serves what came meanwhile before this task
            // runs again.
            Queue(shared);
            return;
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->queued = false;
            // Work expected since the call was queued is in what `serve`
            // read, so its answer replaces every earlier expectation.
            shared->due = next;
        }
        shared->alarm.Ring();
    });
}
