// Mutexes whose wait for the lock has a bound, for the locks between threads
// that stand in front of the locks between programs (NamedLock).
//
// They are built on a condition variable instead of std::timed_mutex: the
// timed mutex waits through pthread_mutex_clocklock, which the thread
// sanitizer of this toolchain does not see, so every unlock of it is taken
// for the unlock of a mutex nobody holds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

// One holder at a time.
class BoundedMutex {
public:
    // Takes the lock unless `deadline` passes first; true when taken.
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock guard(mutex_);
        if (!freed_.wait_until(guard, deadline, [this] { return !locked_; })) return false;
        locked_ = true;
        return true;
    }
    bool try_lock_for(std::chrono::steady_clock::duration patience) {
        return try_lock_until(std::chrono::steady_clock::now() + patience);
    }
    // Gives the lock up; only its holder may.
    void unlock() {
        {
            std::lock_guard guard(mutex_);
            locked_ = false;
        }
        freed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    bool locked_ = false;
};

// One holding thread at a time, which may take it again: it is free when that
// thread has given it up as often as it took it.
class RecursiveBoundedMutex {
public:
    bool try_lock_until(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock guard(mutex_);
        std::thread::id self = std::this_thread::get_id();
        if (!freed_.wait_until(guard, deadline, [&] { return depth_ == 0 || owner_ == self; })) return false;
        owner_ = self;
        ++depth_;
        return true;
    }
    bool try_lock_for(std::chrono::steady_clock::duration patience) {
        return try_lock_until(std::chrono::steady_clock::now() + patience);
    }
    void unlock() {
        {
            std::lock_guard guard(mutex_);
            if (--depth_ > 0) return;
            owner_ = {};
        }
        freed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::thread::id owner_;
    int depth_ = 0;
};

}  // namespace platform
