// The time a stack's file or environment writes as local wall-clock time,
// for comparing with the timestamp a reader gives: the platform's local time
// (its own test fixes the zone and checks the offsets of winter and summer).
#pragma once

#include <cstdint>

#include "platform/base/FileTime.h"

namespace modem {

// The FILETIME ticks of the local time given (month 1 to 12), whether or not
// summer time is in force then.
inline std::uint64_t LocalTimeTicks(int year, int month, int day, int hour, int minute, int second) {
    return platform::FileTimeToTicks(
        platform::UnixToFileTime(platform::LocalTimeToUnixSeconds(year, month, day, hour, minute, second), 0));
}

}  // namespace modem
