// The time a stack's file or environment writes as local wall-clock time,
// worked out by the C library apart from the readers under test, for
// comparing with the timestamp a reader gives.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/base/FileTime.h"

namespace modem {

// The FILETIME ticks of the local time given (month 1 to 12), whether or not
// summer time is in force then.
inline std::uint64_t LocalTimeTicks(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return platform::FileTimeToTicks(platform::UnixToFileTime(std::mktime(&parts), 0));
}

}  // namespace modem
