// A clock that moves only when its test moves it, for tests that would
// otherwise sleep through the system's timeouts (a file that stays busy, an
// engine that does not answer, the wait before a move).
//
// While it lives it is the clock of its whole process (Clock.h): WaitFor,
// TickMs, ClockMs and the phone's time functions read it. A wait returns when
// the test has advanced the time to its end, never by real sleeping; with
// Waits::Pass each wait instead moves the time on by its own length and
// returns at once, for a test whose waits happen on its own thread, where no
// one else could advance them. Every wait is recorded with its length, so a
// test checks the system's timeouts without spending them.
//
// Processes that a test starts keep the real clock (a file's time of day at
// most, Clock.h). Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/base/Clock.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

class TestClock final : public Clock {
public:
    enum class Waits {
        Block,  // a wait returns when Advance reaches its end
        Pass,   // a wait moves the time on by its length and returns
    };

    // The time of day at which a test clock starts unless told otherwise:
    // 2026-03-01 12:00:00 UTC.
    static constexpr std::chrono::system_clock::time_point kStart{std::chrono::seconds(1'772'366'400)};

    // Installs the clock for the process (ReplaceClock), at `start`. A test
    // clock made while another lives stands in for it until it goes.
    explicit TestClock(Waits waits = Waits::Block, std::chrono::system_clock::time_point start = kStart);
    // Ends every wait still in progress, as if its time had come, and brings
    // back the clock it replaced once no call is inside this one.
    ~TestClock() override;
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    std::chrono::system_clock::time_point SystemTime() override;
    std::chrono::steady_clock::time_point Ticks() override;
    void Wait(std::chrono::milliseconds length) override;

    // Moves the time on by `length` and lets every wait whose end it reached
    // return.
    void Advance(std::chrono::milliseconds length);

    // Blocks the test until exactly `count` waits are in progress. False when
    // that does not happen within `patience` of real time, so a test whose
    // system never waits fails instead of hanging.
    bool AwaitWaiting(std::size_t count, std::chrono::milliseconds patience = std::chrono::seconds(20));

    // The number of waits in progress.
    std::size_t Waiting() const;

    // The length of every wait begun so far, in the order they began.
    std::vector<std::chrono::milliseconds> WaitLengths() const;

    // The time this clock has moved since it started.
    std::chrono::milliseconds Elapsed() const;

private:
    const Waits waits_;
    const std::chrono::system_clock::time_point start_;
    Clock* replaced_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // the time moved, a wait began or ended
    std::chrono::milliseconds elapsed_{0};
    std::size_t waiting_ = 0;
    bool released_ = false;  // the clock is going: no wait blocks any more
    std::vector<std::chrono::milliseconds> lengths_;
};

}  // namespace platform

#pragma GCC visibility pop
