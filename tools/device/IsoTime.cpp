/*
 * Splits a millisecond count into calendar fields and prints them, after refusing counts whose
 * year would not fit four digits.
 */
#include "tools/device/IsoTime.h"

#include <chrono>
#include <cstdio>

namespace devicetools {

std::string IsoTime(std::int64_t ms) {
    using namespace std::chrono;
    // Outside these the year has more than four digits or is negative.
    constexpr std::int64_t kEarliest = -62'167'219'200'000;  // 0000-01-01
    constexpr std::int64_t kLatest = 253'402'300'799'999;    // 9999-12-31T23:59:59.999
    if (ms < kEarliest || ms > kLatest) return "";
    sys_time<milliseconds> time{milliseconds(ms)};
    // floor rounds down also before 1970: -1 gives the day 1969-12-31 and 86,399,999 ms left, so
    // 23:59:59.999, where rounding towards zero would leave a negative time of day.
    sys_days day = floor<days>(time);
    year_month_day date{day};
    hh_mm_ss clock{time - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

}  // namespace devicetools
