/*
 * Ties a thread to the process that started it by remembering the pid.
 */
#include "platform/desktop/ServiceThread.h"

#include <unistd.h>

#include "platform/device/Library.h"

namespace platform {

ServiceThread::~ServiceThread() {
    // Destroying a joinable std::thread calls std::terminate, so the object is leaked instead.
    if (thread_ != nullptr && thread_->joinable()) (void)thread_.release();
}

void ServiceThread::Start(std::function<void()> run) {
    owner_ = ::getpid();
    KeepModuleLoaded(reinterpret_cast<const void*>(&KeepModuleLoaded));
    thread_ = std::make_unique<std::thread>(std::move(run));
}

bool ServiceThread::End(const std::function<void()>& stop) {
    if (thread_ == nullptr) return false;
    if (owner_ != ::getpid()) {
        // A forked child has no such thread; its object is left alone.
        (void)thread_.release();
        return false;
    }
    // The request must precede the join, which waits without limit for `run` to return.
    stop();
    thread_->join();
    thread_.reset();
    return true;
}

}  // namespace platform
