// The loop timer runs its task on the loop thread once the due time has
// come: the earliest of the due times set.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/windows/Window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"
#include "tools/phone/LoopTimer.h"

namespace phone {
namespace {

using Clock = LoopTimer::Clock;

class LoopTimerTest : public quilltest::DeviceTest {};

TEST_F(LoopTimerTest, RunsOnTheLoopThreadAtTheEarliestDueTime) {
    std::vector<Clock::time_point> runs;
    std::thread::id ranOn;
    LoopTimer timer([&] {
        runs.push_back(Clock::now());
        ranOn = std::this_thread::get_id();
    });
    Clock::time_point set = Clock::now();
    Clock::time_point earliest = set + std::chrono::milliseconds(30);
    timer.RunAt(set + std::chrono::seconds(20));
    timer.RunAt(earliest);
    timer.RunAt(set + std::chrono::seconds(10));
    // The task runs on the thread that pumps the loop: this one.
    ASSERT_TRUE(quilltest::WaitUntil([&] {
        PumpMessages(5);
        return !runs.empty();
    }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_GE(runs[0], earliest);
    EXPECT_LT(runs[0], set + std::chrono::seconds(10));
}

}  // namespace
}  // namespace phone
