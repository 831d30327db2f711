// File times (100-nanosecond intervals since 1601-01-01 UTC) and their
// conversions, as the phone's system offers them. Local time comes from the
// C library's time zone (TZ).
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

std::uint64_t FileTimeToTicks(const FILETIME& time);
FILETIME TicksToFileTime(std::uint64_t ticks);
FILETIME UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds);

// The seconds since 1970-01-01 UTC of a local wall-clock time (month 1 to
// 12), by the offset in force then, summer time or not, as files and SMS
// stacks write their times. Parts out of range carry over as the C
// library's mktime carries them (the 32nd of a month is the 1st of the
// next); -1 when the C library cannot represent the time.
std::int64_t LocalTimeToUnixSeconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace platform

// The current time.
void GetSystemTimeAsFileTime(FILETIME* time);

// Splits a file time into its calendar parts (no time-zone change). FALSE for
// a time before 1601 or past 30827.
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* parts);

// Joins calendar parts into a file time. FALSE for parts out of range.
BOOL SystemTimeToFileTime(const SYSTEMTIME* parts, FILETIME* time);

// Moves a UTC file time into local time, with the offset in force at that time.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);

#pragma GCC visibility pop
