#include "engine/PendingWorkTicker.h"

#include "platform/windows/Window.h"

PendingWorkTicker::PendingWorkTicker(std::chrono::milliseconds period, std::function<bool()> serve)
    : period_(period), shared_(std::make_shared<Shared>()) {
    shared_->serve = std::move(serve);
    thread_ = std::thread([this] { Beat(); });
}

PendingWorkTicker::~PendingWorkTicker() {
    shared_->alive = false;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PendingWorkTicker::Beat() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
        if (shared_->queued.exchange(true)) continue;
        Queue(shared_);
    }
}

void PendingWorkTicker::Queue(std::shared_ptr<Shared> shared) {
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
