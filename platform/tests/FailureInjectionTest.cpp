// Failure injection itself: rules by name, skip and count; calls counted in
// a test's process and not after DisarmFailures; a rule set while other
// threads ask.
#include "platform/base/FailureInjection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/TestDevice.h"

namespace {

using FailureInjectionTest = quilltest::DeviceTest;

// The answers of the first calls under one rule: 'F' fails, '.' passes.
struct RuleCase {
    std::uint32_t skip;
    std::uint32_t count;
    const char* answers;
};

std::string Answers(std::string_view callName, std::size_t calls) {
    std::string answers;
    for (std::size_t i = 0; i < calls; ++i) answers += platform::ShouldFail(callName) ? 'F' : '.';
    return answers;
}

TEST_F(FailureInjectionTest, ARuleLetsSkipCallsThroughAndFailsCountAfterThem) {
    const RuleCase cases[] = {
        {0, 1, "F...."}, {2, 1, "..F.."}, {1, 2, ".FF.."}, {1, platform::kForever, ".FFFF"}, {0, 0, "....."},
    };
    for (const RuleCase& c : cases) {
        platform::ClearFailures();
        platform::FailCall("Ruled", c.skip, c.count);
        EXPECT_TRUE(platform::FailuresArmed());
        EXPECT_EQ(Answers("Ruled", 5), c.answers) << c.skip << ":" << c.count;
        EXPECT_EQ(Answers("Other", 3), "...");
        EXPECT_EQ(platform::CallCount("Ruled"), 5u);
        EXPECT_EQ(platform::CallCount("Other"), 3u);
    }
    platform::ClearFailures();
    EXPECT_FALSE(platform::FailuresArmed());
    EXPECT_EQ(platform::CallCount("Ruled"), 0u);
}

// A test's device has calls counted without any rule. Disarmed, nothing is
// counted until a rule or a clear starts the counting again.
TEST_F(FailureInjectionTest, CallsAreCountedUntilDisarmedAndAgainFromARuleOrAClear) {
    EXPECT_EQ(Answers("Asked", 2), "..");
    EXPECT_EQ(platform::CallCount("Asked"), 2u);

    platform::DisarmFailures();
    EXPECT_EQ(Answers("Asked", 3), "...");
    EXPECT_FALSE(platform::ShouldFailDisk(platform::DiskOperation::Write));
    EXPECT_FALSE(platform::FailuresArmed());
    EXPECT_EQ(platform::CallCount("Asked"), 0u);

    platform::ClearFailures();
    EXPECT_EQ(Answers("Asked", 1), ".");
    EXPECT_EQ(platform::CallCount("Asked"), 1u);

    platform::DisarmFailures();
    platform::FailCall("Ruled");
    EXPECT_EQ(Answers("Ruled", 2), "F.");
    EXPECT_EQ(Answers("Asked", 1), ".");
    EXPECT_EQ(platform::CallCount("Asked"), 1u);
}

// Threads that ask while disarmed see the rule that another thread sets, and
// their calls from then on are counted.
TEST_F(FailureInjectionTest, ARuleSetWhileOtherThreadsAskReachesThem) {
    platform::DisarmFailures();
    constexpr int kThreads = 4;
    std::latch asked(kThreads);
    std::atomic<int> passedFirst{0};
    std::atomic<int> sawFailure{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            if (!platform::ShouldFail("Raced")) ++passedFirst;
            asked.count_down();
            // Bounded, so that a rule that never arrives fails the test
            // instead of hanging it.
            for (long tries = 0; tries < 100'000'000; ++tries) {
                if (platform::ShouldFail("Raced")) {
                    ++sawFailure;
                    return;
                }
            }
        });
    }
    asked.wait();
    platform::FailCall("Raced", 0, platform::kForever);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(passedFirst.load(), kThreads);
    EXPECT_EQ(sawFailure.load(), kThreads);
    EXPECT_GE(platform::CallCount("Raced"), static_cast<std::uint32_t>(kThreads));
}

}  // namespace
