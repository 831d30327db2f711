// The clock of the platform: the time of day, the tick count and the waits
// of every program read one clock, which a test can replace for its process
// (TestClock.h) so that its waits pass without real sleeping.
//
// The time of day also serves the work a program does later (a reply that
// leaves after a delay, a tone that repeats): wall-clock milliseconds since
// 1970-01-01 UTC, so a due time written into a file means the same after a
// restart.
//
// Tests make the time of day controllable for every process they start:
// when the environment variable QUILLMOOR_CLOCK names a file, the real clock
// takes the time of day from the decimal number of milliseconds that file
// holds, read afresh at every call. A test advances the time of all its
// processes by rewriting the file (WriteTestClock). A file that is missing or
// holds no number gives the real time. The tick count and the waits of the
// real clock stay real, unless the environment variable QUILLMOOR_CLOCK_WAITS
// is "pass" when the program starts: then every wait returns at once and the
// tick count and the time of day (when no file gives it) move on by its
// length, for programs that a test starts and whose waits (a file that stays
// busy, the wait before a move) nobody in the test could end.
//
// Every function here is thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// What a clock provides. The real clock reads the system's clocks and sleeps;
// a test clock moves only when its test moves it.
class Clock {
public:
    virtual ~Clock() = default;
    // The time of day.
    virtual std::chrono::system_clock::time_point SystemTime() = 0;
    // A time that never goes back, counted from an arbitrary start.
    virtual std::chrono::steady_clock::time_point Ticks() = 0;
    // Blocks the calling thread until `length` of this clock's time has passed.
    virtual void Wait(std::chrono::milliseconds length) = 0;
};

// Makes `clock` the clock of every thread of this process; nullptr brings the
// real clock back. Returns the clock replaced (nullptr for the real one).
// Blocks until no call is inside the clock replaced, so the caller may
// destroy that one on return; a replaced clock whose waits do not end (a test
// clock nobody advances) must have released them first. `clock` is not owned
// and must stay alive until it is replaced.
Clock* ReplaceClock(Clock* clock);

// The time of day, by the clock of this process.
std::chrono::system_clock::time_point SystemTime();

// Milliseconds since 1970-01-01 UTC, by the clock of this process.
std::int64_t ClockMs();

// Milliseconds of the tick count, by the clock of this process.
std::int64_t TickMs();

// Blocks the calling thread for `length` of the clock of this process.
void WaitFor(std::chrono::milliseconds length);

// Where the time of day of this process comes from: the system's clock, a
// test clock's file (QUILLMOOR_CLOCK, when it holds a number now), or a clock
// that replaced the real one (ReplaceClock).
enum class TimeOfDaySource { System, TestFile, Replaced };
TimeOfDaySource TimeOfDayFrom();

// The environment variable that names a test clock's file.
inline constexpr char TEST_CLOCK_VARIABLE[] = "QUILLMOOR_CLOCK";

// The environment variable whose value "pass" makes the real clock's waits
// pass at once for the program that starts with it.
inline constexpr char PASSING_WAITS_VARIABLE[] = "QUILLMOOR_CLOCK_WAITS";

// Writes `milliseconds` into the test clock's `file` in one step (a new file
// renamed over the old one), so no reader sees half a number. False when the
// file cannot be written.
bool WriteTestClock(const std::filesystem::path& file, std::int64_t milliseconds);

}  // namespace platform

// The phone's tick count: milliseconds since the system started, by the
// clock of this process (TickMs), wrapping at 2^32.
DWORD GetTickCount();

#pragma GCC visibility pop
