/*
 * A thread wakes once per period and queues a task on the message loop, where `serve` runs; the
 * task requeues itself while `serve` returns true.
 */
#include "engine/DueTicker.h"

#include "platform/windows/Window.h"

DueTicker::DueTicker(std::chrono::milliseconds period, std::function<bool()> serve)
    : period_(period), shared_(std::make_shared<Shared>()) {
    shared_->serve = std::move(serve);
    thread_ = std::thread([this] { Beat(); });
}

DueTicker::~DueTicker() {
    // A task still queued holds its own reference to Shared, so it can run after this object is
    // gone; it then finds `alive` false and skips `serve`.
    shared_->alive = false;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DueTicker::Beat() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
        // The exchange yields the old value: while a task is queued or repeating, the beat adds no
        // second one.
        if (shared_->queued.exchange(true)) continue;
        Queue(shared_);
    }
}

void DueTicker::Queue(std::shared_ptr<Shared> shared) {
    QueueLoopTask([shared] {
        // The message loop serves what came meanwhile before this task
        // runs again.
        if (shared->alive && shared->serve()) {
            Queue(shared);
        } else {
            shared->queued = false;
        }
    });
}
