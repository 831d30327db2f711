/*
 * Checks a clock that replaces the program's time while it lives: the time of day, the tick count
 * and WaitFor all follow it, and the real clock returns when it goes. By default time moves only
 * through Advance, so waits run on other threads while the test steps the clock. In the Pass mode
 * a wait moves the time itself and returns, which lets one thread do everything.
 */
#include "platform/base/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/base/FileTime.h"
#include "platform/base/Clock.h"

namespace {

using std::chrono::milliseconds;

TEST(TestClockTest, TheTimeOfDayAndTheTicksFollowTheClockWhileItLives) {
    std::int64_t before = platform::ClockMs();
    {
        platform::TestClock clock;
        FILETIME start;
        GetSystemTimeAsFileTime(&start);
        // A FILETIME is split into two 32-bit halves, so both are compared. ClockMs shows the same
        // instant as these Unix seconds times 1000.
        EXPECT_EQ(start.dwLowDateTime, platform::UnixToFileTime(1'772'366'400, 0).dwLowDateTime);
        EXPECT_EQ(start.dwHighDateTime, platform::UnixToFileTime(1'772'366'400, 0).dwHighDateTime);
        EXPECT_EQ(platform::ClockMs(), 1'772'366'400'000);
        DWORD ticks = GetTickCount();
        clock.Advance(milliseconds(1'500));
        EXPECT_EQ(platform::ClockMs(), 1'772'366'401'500);
        // DWORD subtraction is unsigned, so the difference stays right even if the tick count
        // wraps in between.
        EXPECT_EQ(GetTickCount() - ticks, 1'500u);
        EXPECT_EQ(clock.Elapsed(), milliseconds(1'500));
    }
    // The real clock is back.
    EXPECT_GE(platform::ClockMs(), before);
}

TEST(TestClockTest, AWaitEndsWhenTheTimeReachesItsEndAndNotBefore) {
    platform::TestClock clock;
    std::atomic<int> ended{0};
    std::vector<std::thread> waiters;
    for (int length : {300, 100, 200}) {
        waiters.emplace_back([&, length] {
            platform::WaitFor(milliseconds(length));
            ended.fetch_add(1);
        });
    }
    // All three must be waiting before time moves. A thread that began its 100 ms wait at 99 ms
    // would end at 199 ms, and the steps below would no longer fit.
    ASSERT_TRUE(clock.AwaitWaiting(3));
    clock.Advance(milliseconds(99));
    // A wait decides under the clock's lock whether its end has come: at
    // 99 ms none of them can have returned.
    EXPECT_EQ(clock.Waiting(), 3u);
    EXPECT_EQ(ended.load(), 0);
    clock.Advance(milliseconds(1));
    ASSERT_TRUE(clock.AwaitWaiting(2));  // the 100 ms wait has ended
    clock.Advance(milliseconds(99));
    EXPECT_EQ(clock.Waiting(), 2u);
    clock.Advance(milliseconds(1));
    ASSERT_TRUE(clock.AwaitWaiting(1));
    // The steps add up to 99 + 1 + 99 + 1 + 100 = 300 ms, the end of the longest wait. Short of
    // that, the join below would hang.
    clock.Advance(milliseconds(100));
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_EQ(ended.load(), 3);
    std::vector<milliseconds> lengths = clock.WaitLengths();
    // The threads may begin their waits in a different order on each run, so the lengths are
    // sorted before they are compared.
    std::sort(lengths.begin(), lengths.end());
    EXPECT_EQ(lengths, (std::vector{milliseconds(100), milliseconds(200), milliseconds(300)}));
    // A wait of no length returns at once.
    platform::WaitFor(milliseconds(0));
}

TEST(TestClockTest, PassingWaitsMoveTheTimeByTheirLength) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);
    DWORD ticks = GetTickCount();
    platform::WaitFor(milliseconds(500));
    platform::WaitFor(milliseconds(2'000));
    EXPECT_EQ(GetTickCount() - ticks, 2'500u);
    EXPECT_EQ(clock.WaitLengths(), (std::vector{milliseconds(500), milliseconds(2'000)}));
    EXPECT_EQ(clock.Waiting(), 0u);
}

TEST(TestClockTest, AClockMadeWhileAnotherLivesStandsInForIt) {
    platform::TestClock outer;
    outer.Advance(milliseconds(10));
    {
        platform::TestClock inner(platform::TestClock::Waits::Pass);
        // The inner clock begins at its own start and does not take over the outer one's 10 ms.
        // These show again once the inner clock is gone.
        EXPECT_EQ(platform::ClockMs(), 1'772'366'400'000);
    }
    EXPECT_EQ(platform::ClockMs(), 1'772'366'400'010);
}

TEST(TestClockTest, AClockThatGoesEndsTheWaitsStillInProgress) {
    std::thread waiter;
    {
        platform::TestClock clock;
        waiter = std::thread([] { platform::WaitFor(milliseconds(60'000)); });
        // The wait has to be in progress before the clock's scope ends; a thread that got there
        // later would not test how a dying clock releases its waiters.
        ASSERT_TRUE(clock.AwaitWaiting(1));
    }
    waiter.join();
    // A test whose system never waits is told so instead of hanging.
    EXPECT_FALSE(platform::TestClock().AwaitWaiting(1, milliseconds(1)));
}

}  // namespace
