// The thread of a desktop service (the bubbles, the sound): the service's
// object of the process starts it on first use and ends it when the object
// goes at the process's end. While it runs, the platform library stays
// loaded (KeepModuleLoaded), so that its code is never unmapped under it. A
// child forked from the process has the object but not the thread: there
// the thread is neither asked to end nor joined.
//
// Not thread-safe of its own: its service calls Start and Started under
// the lock that guards its state.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <thread>

namespace platform {

class ServiceThread {
public:
    ServiceThread() = default;
    // A thread still running here was not ended: it is left to the end of
    // the process rather than joined without being asked to stop.
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Runs `run` on a thread of its own.
    void Start(std::function<void()> run);
    bool Started() const { return thread_ != nullptr; }

    // In the process that started the thread: calls `stop`, which asks the
    // thread to end, and joins it; true. False where no thread runs here
    // (never started, or this is a forked child's copy): `stop` is not called.
    bool End(const std::function<void()>& stop);

private:
    std::unique_ptr<std::thread> thread_;
    pid_t owner_ = 0;
};

}  // namespace platform
