// The clock of the work a program does later (a reply that leaves after a
// delay, a tone that repeats): wall-clock milliseconds since 1970-01-01 UTC,
// so a due time written into a file means the same after a restart.
//
// Tests make it controllable for every process they start: when the
// environment variable QUILLMOOR_CLOCK names a file, the time is the decimal
// number of milliseconds that file holds, read afresh at every call. A test
// advances the clock of all its processes by rewriting the file
// (WriteTestClock). A file that is missing or holds no number gives the real
// time. Thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// The environment variable that names a test clock's file.
inline constexpr char TEST_CLOCK_VARIABLE[] = "QUILLMOOR_CLOCK";

// Milliseconds since 1970-01-01 UTC, by the test clock when one is set.
std::int64_t ClockMs();

// Writes `milliseconds` into the test clock's `file` in one step (a new file
// renamed over the old one), so no reader sees half a number. False when the
// file cannot be written.
bool WriteTestClock(const std::filesystem::path& file, std::int64_t milliseconds);

}  // namespace platform

#pragma GCC visibility pop
