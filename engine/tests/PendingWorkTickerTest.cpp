// The ticker runs its work at once, again at once while more is due, and then
// only when work is due: a time it was told of after it went to sleep wakes it.
#include "engine/PendingWorkTicker.h"

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/windows/Window.h"
#include "testsupport/TestDevice.h"

namespace {

class PendingWorkTickerTest : public quilltest::DeviceTest {
protected:
    // Runs the loop until `serves_` reaches `count` (at most 10 s).
    bool ServedTimes(int count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (serves_ < count && std::chrono::steady_clock::now() < deadline) PumpMessages(20);
        return serves_ == count;
    }

    int serves_ = 0;
};

TEST_F(PendingWorkTickerTest, ServesAtOnceWhileMoreIsDueAndWhenExpectedWorkFallsDue) {
    PendingWorkTicker ticker([this]() -> PendingWorkTicker::Next {
        // Three portions due at once, then nothing waits.
        if (++serves_ < 3) return platform::ClockMs();
        return std::nullopt;
    });
    ASSERT_TRUE(ServedTimes(3));
    PumpMessages(50);
    EXPECT_EQ(serves_, 3);
    ticker.Expect(platform::ClockMs() + 30);
    EXPECT_TRUE(ServedTimes(4));
}

}  // namespace
