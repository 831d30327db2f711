// ModemManager's timestamps in both of its forms, as UTC file times.
#include <gtest/gtest.h>

#include "platform/base/FileTime.h"
#include "tools/modem/ModemManagerBridge.h"

namespace modem {
namespace {

TEST(ModemManagerTimestampTest, BothFormsWithTheirZones) {
    const std::int64_t utc = 1797606000;  // 2026-12-18T15:00:00Z
    struct Case {
        const char* text;
        std::int64_t unixSeconds;
    };
    // Each row names the same instant, so the offset has to be subtracted: 16:00 at +01:00 and
    // 10:30 at -04:30 are both 15:00 UTC. The compact form counts its zone in quarter hours, so
    // +04 is one hour, not four.
    const Case cases[] = {
        {"2026-12-18T15:00:00Z", utc},
        {"2026-12-18T15:00:00", utc},
        {"2026-12-18T16:00:00+01:00", utc},
        {"2026-12-18T10:30:00-04:30", utc},
        {"2026-12-18T16:00:00+0100", utc},
        {"2026-12-18T17:00:00+02", utc},
        {"261218160000+04", utc},   // +4 quarter hours
        {"261218140000-04", utc},
    };
    for (const Case& c : cases) {
        std::optional<FILETIME> time = ParseModemManagerTimestamp(c.text);
        ASSERT_TRUE(time) << c.text;
        EXPECT_EQ(platform::FileTimeToTicks(*time), platform::FileTimeToTicks(platform::UnixToFileTime(c.unixSeconds, 0)))
            << c.text;
    }
    // A missing zone is accepted as UTC in the long form only; the compact form without one is
    // refused.
    for (const char* bad : {"", "yesterday", "2026-13-18T15:00:00Z", "2026-12-18T15:00:00 CET", "261218160000"}) {
        EXPECT_FALSE(ParseModemManagerTimestamp(bad)) << bad;
    }
}

}  // namespace
}  // namespace modem
