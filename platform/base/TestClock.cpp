/*
 * Keeps time as a start plus an elapsed length, which grows through Advance or through waits that
 * pass. One mutex guards the changing state, and one condition variable serves both blocked waits
 * and tests counting them, so every change wakes all.
 */
#include "platform/base/TestClock.h"

#include <algorithm>

namespace platform {

TestClock::TestClock(Waits waits, std::chrono::system_clock::time_point start) : waits_(waits), start_(start) {
    replaced_ = ReplaceClock(this);
}

TestClock::~TestClock() {
    {
        // Blocked waits are released first, since the replaced clock returns only once no call is
        // inside this one.
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
    ReplaceClock(replaced_);
}

std::chrono::system_clock::time_point TestClock::SystemTime() {
    std::lock_guard lock(mutex_);
    return start_ + elapsed_;
}

std::chrono::steady_clock::time_point TestClock::Ticks() {
    // The tick count starts at an hour, as a phone's does some time after it
    // was switched on: a difference of two ticks is never taken for "none".
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point(std::chrono::hours(1) + elapsed_);
}

void TestClock::Wait(std::chrono::milliseconds length) {
    std::unique_lock lock(mutex_);
    lengths_.push_back(length);
    if (waits_ == Waits::Pass) {
        // A negative length is recorded as given but does not turn the time back.
        elapsed_ += std::max(length, std::chrono::milliseconds(0));
        return;
    }
    // The end is fixed on entry: a 500 ms wait begun at 200 ends at 700, however many advances
    // lead there.
    const std::chrono::milliseconds end = elapsed_ + length;
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return elapsed_ >= end || released_; });
    --waiting_;
    changed_.notify_all();
}

void TestClock::Advance(std::chrono::milliseconds length) {
    {
        std::lock_guard lock(mutex_);
        elapsed_ += length;
    }
    // Woken waits still count as waiting until they retake the mutex, so Waiting may lag behind an
    // advance.
    changed_.notify_all();
}

bool TestClock::AwaitWaiting(std::size_t count, std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] { return waiting_ == count; });
}

std::size_t TestClock::Waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

std::vector<std::chrono::milliseconds> TestClock::WaitLengths() const {
    std::lock_guard lock(mutex_);
    return lengths_;
}

std::chrono::milliseconds TestClock::Elapsed() const {
    std::lock_guard lock(mutex_);
    return elapsed_;
}

}  // namespace platform
