/*
 * Converts between split file times, calendar parts and Unix seconds, with one 64-bit tick count
 * as the form in the middle. The calendar functions do their own day arithmetic and know no time
 * zone; the C library is asked only where local time is read or produced. The current time comes
 * from the platform's replaceable clock, so a test clock governs it too.
 */
#include "platform/base/FileTime.h"

#include <chrono>
#include <ctime>

#include "platform/base/Clock.h"

namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11'644'473'600;

}  // namespace

namespace platform {

std::uint64_t FileTimeToTicks(const FILETIME& time) {
    // The high half is widened before the shift, because shifting a 32-bit value by 32 bits is
    // undefined.
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME TicksToFileTime(std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

FILETIME UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    // Nanoseconds below a full tick are dropped: 0 seconds and 250 ns give 116,444,736,000,000,002
    // ticks. A time before 1601 would be negative and becomes 0.
    std::int64_t ticks = (seconds + kEpochDifference) * static_cast<std::int64_t>(kTicksPerSecond) + nanoseconds / 100;
    return TicksToFileTime(ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks));
}

std::int64_t LocalTimeToUnixSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    // The C library counts years from 1900 and months from 0, so March 2026 goes in as 126 and 2.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // The C library works out whether summer time is in force then.
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts));
}

}  // namespace platform

void GetSystemTimeAsFileTime(FILETIME* time) {
    auto now = platform::SystemTime().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    *time = platform::UnixToFileTime(nanos / 1'000'000'000, nanos % 1'000'000'000);
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* parts) {
    if (time == nullptr || parts == nullptr) return FALSE;
    std::uint64_t ticks = platform::FileTimeToTicks(*time);
    // Refusing counts with the top bit set also keeps the year below 32,767, the largest chrono's
    // year holds.
    if (ticks >= 0x8000000000000000ull) return FALSE;
    using namespace std::chrono;
    // Ticks below a millisecond are lost here, so a time taken apart and joined again can come out
    // slightly earlier.
    std::int64_t totalMillis = static_cast<std::int64_t>(ticks / 10'000);
    std::int64_t days = totalMillis / 86'400'000;
    std::int64_t millisOfDay = totalMillis % 86'400'000;
    // Days are counted from 1601-01-01, which is 134,774 days before 1970-01-01.
    sys_days day{std::chrono::days(days - 134'774)};
    year_month_day date{day};
    weekday dayOfWeek{day};
    parts->wYear = static_cast<WORD>(static_cast<int>(date.year()));
    parts->wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
    parts->wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
    parts->wDayOfWeek = static_cast<WORD>(dayOfWeek.c_encoding());
    // For example, 45,296,789 ms is 12:34:56.789: 754 whole minutes leave 34 after the hours, and
    // 45,296 whole seconds leave 56.
    parts->wHour = static_cast<WORD>(millisOfDay / 3'600'000);
    parts->wMinute = static_cast<WORD>(millisOfDay / 60'000 % 60);
    parts->wSecond = static_cast<WORD>(millisOfDay / 1000 % 60);
    parts->wMilliseconds = static_cast<WORD>(millisOfDay % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* parts, FILETIME* time) {
    if (parts == nullptr || time == nullptr) return FALSE;
    using namespace std::chrono;
    year_month_day date{year{parts->wYear}, month{parts->wMonth}, day{parts->wDay}};
    // The calendar check refuses days such as 30 February, and the 1601 limit keeps the count from
    // going negative before the unsigned cast. The day of the week is not looked at.
    if (!date.ok() || parts->wYear < 1601 || parts->wHour > 23 || parts->wMinute > 59 ||
        parts->wSecond > 59 || parts->wMilliseconds > 999) {
        return FALSE;
    }
    std::int64_t days = sys_days(date).time_since_epoch().count() + 134'774;
    std::int64_t millis = days * 86'400'000 + parts->wHour * 3'600'000 + parts->wMinute * 60'000 +
                          parts->wSecond * 1000 + parts->wMilliseconds;
    *time = platform::TicksToFileTime(static_cast<std::uint64_t>(millis) * 10'000);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (utc == nullptr || local == nullptr) return FALSE;
    std::uint64_t ticks = platform::FileTimeToTicks(*utc);
    std::int64_t unixSeconds = static_cast<std::int64_t>(ticks / kTicksPerSecond) - kEpochDifference;
    std::time_t when = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    if (::localtime_r(&when, &parts) == nullptr) return FALSE;
    // The offset is looked up by whole seconds but added to the full count, so the fraction
    // survives. Two hours east of UTC adds 72,000,000,000 ticks; a shift to before 1601 gives 0.
    std::int64_t shifted = static_cast<std::int64_t>(ticks) + parts.tm_gmtoff * static_cast<std::int64_t>(kTicksPerSecond);
    *local = platform::TicksToFileTime(shifted < 0 ? 0 : static_cast<std::uint64_t>(shifted));
    return TRUE;
}
