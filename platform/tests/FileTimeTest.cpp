// Local wall-clock time into UTC, in a zone with summer time: each time by
// the offset in force then, and parts out of range carried over.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>

#include "platform/base/FileTime.h"

namespace {

// Central European time with its summer time, written out as a POSIX rule
// so that no zone database is needed; the zone before is given back.
class CentralEuropeanZone {
public:
    CentralEuropeanZone() {
        if (const char* zone = std::getenv("TZ")) before_ = zone;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    ~CentralEuropeanZone() {
        if (before_) {
            ::setenv("TZ", before_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> before_;
};

TEST(FileTimeTest, LocalTimeIsTakenByTheOffsetInForceThen) {
    CentralEuropeanZone zone;
    struct Case {
        int year, month, day, hour, minute, second;
        std::int64_t unixSeconds;
    };
    const Case cases[] = {
        {2026, 1, 15, 12, 0, 0, 1'768'474'800},  // winter: 11:00 UTC
        {2026, 7, 15, 12, 0, 0, 1'784'109'600},  // summer: 10:00 UTC
        {2026, 1, 32, 0, 0, 0, 1'769'900'400},   // the 32nd of January is the 1st of February
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::LocalTimeToUnixSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second), c.unixSeconds)
            << c.year << "-" << c.month << "-" << c.day;
    }
}

}  // namespace
