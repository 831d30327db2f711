// A wait for a time of day by the platform clock (Clock.h) that another
// thread can end early, for a program that has work due at a known time and
// must otherwise sleep: while it waits, the waiting thread makes no system
// call and the process uses no processor time.
//
// How the end is found depends on where the time of day comes from:
// - the system's own clock: a timer on the real-time clock at the absolute
//   time, which also fires when the system's time is set, so a clock set
//   forward or back is met at once;
// - a test clock's file (QUILLMOOR_CLOCK): the file's directory is watched,
//   and the time is read again whenever the file changes;
// - a clock that replaced the real one in this process (TestClock.h): the
//   time is looked at every ALARM_RECHECK_MS of real time, since such a clock
//   tells no one when it moves.
// When the alarm cannot make its timer or its watch (no file descriptors
// left; failure injection name "Alarm::Alarm"), it looks at the time every
// ALARM_RECHECK_MS as well, so a due time is still met.
//
// Wait is called by one thread at a time; Ring by any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

inline constexpr std::chrono::milliseconds ALARM_RECHECK_MS{250};

class Alarm {
public:
    Alarm();
    ~Alarm();
    Alarm(const Alarm&) = delete;
    Alarm& operator=(const Alarm&) = delete;

    enum class End {
        Rung,      // Ring was called
        Due,       // the time came
        ClockSet,  // the time of day was set (the system's time, the test clock's file)
    };

    // Blocks until ClockMs() reaches `atMs` (never when nothing), Ring is
    // called or the time of day is set, and says which. A Ring made before
    // the wait began ends it at once; several rings before one wait end it
    // once. A clock set while nobody waits is not reported.
    End Wait(std::optional<std::int64_t> atMs);

    // Ends the current or the next Wait. Thread-safe; makes one system call.
    void Ring();

private:
    // Sets the real-time timer to `atMs` by this process's clock, or
    // disarms it. False when the timer could not be set.
    bool ArmTimer(std::optional<std::int64_t> atMs);
    // Reads what the timer and the watch that woke the wait report: whether
    // the time of day was set.
    bool ClockWasSet(bool timerReady, bool watchReady);

    int ring_ = -1;   // eventfd
    int timer_ = -1;  // timerfd on the real-time clock
    int watch_ = -1;  // inotify on the test clock file's directory
    std::string clockFile_;  // the test clock file's name in that directory
    std::atomic<bool> rung_{false};
};

}  // namespace platform

#pragma GCC visibility pop
