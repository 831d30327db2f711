// The alarm: a wait for a time of day that ends when the time comes, when
// another thread rings, or when the time of day is set, whichever clock the
// process reads; and one that keeps meeting its time when its timer cannot
// be made.
#include "platform/base/Alarm.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>

#include "platform/base/Clock.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/TestClock.h"
#include "testsupport/TestDevice.h"

namespace {

using platform::Alarm;
using End = platform::Alarm::End;

class AlarmTest : public quilltest::DeviceTest {};

// A wait on another thread, so the test can ring or move the clock.
std::future<End> WaitAway(Alarm& alarm, std::optional<std::int64_t> atMs) {
    return std::async(std::launch::async, [&alarm, atMs] { return alarm.Wait(atMs); });
}

TEST_F(AlarmTest, RingsAndTimesEndTheWaitAndNoRingIsLost) {
    for (bool degraded : {false, true}) {
        SCOPED_TRACE(degraded ? "without timer" : "with timer");
        if (degraded) platform::FailCall("Alarm::Alarm");
        Alarm alarm;
        // A ring before the wait ends it; two rings end one wait.
        alarm.Ring();
        alarm.Ring();
        EXPECT_EQ(alarm.Wait(std::nullopt), End::Rung);
        std::int64_t due = platform::ClockMs() + 20;
        EXPECT_EQ(alarm.Wait(due), End::Due);
        EXPECT_GE(platform::ClockMs(), due);

        std::future<End> waiting = WaitAway(alarm, std::nullopt);
        alarm.Ring();
        EXPECT_EQ(waiting.get(), End::Rung);
    }
}

TEST_F(AlarmTest, TheDueTimeIsMetByTheTestClockFileAndItsChangesAreReported) {
    std::filesystem::path file = device_.Root() / "clock";
    constexpr std::int64_t kStart = 1'800'000'000'000;
    ASSERT_TRUE(platform::WriteTestClock(file, kStart));
    ::setenv(platform::TEST_CLOCK_VARIABLE, file.c_str(), 1);
    {
        Alarm alarm;
        // Far from the real time: only the file can bring the due time.
        std::future<End> waiting = WaitAway(alarm, kStart + 60'000);
        ASSERT_TRUE(platform::WriteTestClock(file, kStart + 30'000));
        EXPECT_EQ(waiting.get(), End::ClockSet);
        waiting = WaitAway(alarm, kStart + 60'000);
        ASSERT_TRUE(platform::WriteTestClock(file, kStart + 60'000));
        waiting.get();
        EXPECT_EQ(alarm.Wait(kStart + 60'000), End::Due);
    }
    ::unsetenv(platform::TEST_CLOCK_VARIABLE);
}

TEST_F(AlarmTest, AClockThatReplacedTheRealOneIsLookedAt) {
    platform::TestClock clock;
    Alarm alarm;
    std::future<End> waiting = WaitAway(alarm, platform::ClockMs() + 60'000);
    clock.Advance(std::chrono::seconds(60));
    EXPECT_EQ(waiting.get(), End::Due);
}

}  // namespace
