// The engine's pending work on its own, by a test clock: when tones play, when
// their repetitions end, and where the schedule's failures end the engine.
#include "engine/xPending.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/WaveLength.h"
#include "platform/base/Clock.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/device/ShellJournal.h"
#include "store/xStore.h"
#include "testsupport/TestDevice.h"

namespace {

constexpr std::int64_t kStart = 1'800'000'000'000;

class PendingTest : public quilltest::DeviceTest {
protected:
    void SetUp() override {
        clock_ = device_.Root() / "clock";
        At(0);
        ::setenv(platform::TEST_CLOCK_VARIABLE, clock_.c_str(), 1);
        CreateDirectoryW(u"\\Windows", nullptr);
    }
    void TearDown() override { ::unsetenv(platform::TEST_CLOCK_VARIABLE); }

    void At(std::int64_t ms) { ASSERT_TRUE(platform::WriteTestClock(clock_, kStart + ms)); }
    static std::size_t Plays() { return platform::ReadJournalLines("sounds.jsonl").size(); }

    std::filesystem::path clock_;
    xStore store_;
};

void WriteBytes(std::u16string_view phonePath, const std::string& bytes) {
    std::ofstream out(platform::HostPath(phonePath), std::ios::binary);
    out << bytes;
}

std::string Le32(std::uint32_t v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
}

// RIFF WAVE with an odd-sized chunk before "fmt ", a byte rate of `rate` and
// `data` bytes of sound.
std::string Wave(std::uint32_t rate, std::uint32_t data) {
    std::string fmt =
        std::string("\x01\x00\x01\x00", 4) + Le32(rate / 2) + Le32(rate) + std::string("\x02\x00\x10\x00", 4);
    std::string body = "WAVE" + std::string("LIST") + Le32(3) + "abc" + '\0' + "fmt " + Le32(16) + fmt + "data" +
                       Le32(data) + std::string(data, '\0');
    return "RIFF" + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

TEST_F(PendingTest, WaveLengthComesFromTheHeader) {
    WriteBytes(u"\\Windows\\Two.wav", Wave(16000, 32000));
    EXPECT_EQ(WaveLengthMs(u"\\Windows\\Two.wav"), 2000);
    WriteBytes(u"\\Windows\\Short.wav", Wave(16000, 4000));
    EXPECT_EQ(WaveLengthMs(u"\\Windows\\Short.wav"), 250);
    WriteBytes(u"\\Windows\\Text.wav", "not a sound at all");
    EXPECT_EQ(WaveLengthMs(u"\\Windows\\Text.wav"), 0);
    WriteBytes(u"\\Windows\\Silent.wav", Wave(0, 100));
    EXPECT_EQ(WaveLengthMs(u"\\Windows\\Silent.wav"), 0);
    EXPECT_EQ(WaveLengthMs(u"\\Windows\\Missing.wav"), 0);
}

TEST_F(PendingTest, CountedToneWaitsForEachPlayToEnd) {
    WriteBytes(u"\\Windows\\Two.wav", Wave(16000, 32000));
    xPending pending(store_);
    pending.StartTone({u"\\Windows\\Two.wav", u"Repat 2 times", {1, 2, 3}, kStart});
    EXPECT_EQ(Plays(), 1u);
    At(1999);
    pending.ServeDue();
    EXPECT_EQ(Plays(), 1u);
    At(2000);
    pending.ServeDue();
    EXPECT_EQ(Plays(), 2u);
    EXPECT_TRUE(pending.Jobs().empty());
}

TEST_F(PendingTest, AToneWhoseLengthIsUnknownWaitsTheDefault) {
    xPending pending(store_);
    pending.StartTone({u"\\Windows\\Missing.wav", u"Repat 10 times", {1}, kStart});
    At(TONE_UNKNOWN_LENGTH_MS - 1);
    pending.ServeDue();
    EXPECT_EQ(Plays(), 1u);
    At(TONE_UNKNOWN_LENGTH_MS);
    pending.ServeDue();
    EXPECT_EQ(Plays(), 2u);
    ASSERT_EQ(pending.Jobs().size(), 1u);
    EXPECT_EQ(pending.Jobs()[0].count, 8);
}

TEST_F(PendingTest, UntilReadEndsForItsOwnMessageAndSurvivesTheEngine) {
    {
        xPending pending(store_);
        pending.StartTone({u"\\Windows\\Ring.wav", u"Repat until read", {1, 2}, kStart});
        pending.StartTone({u"\\Windows\\Ring.wav", u"Repat until read", {3, 4}, kStart});
        pending.StartTone({u"\\Windows\\Ring.wav", u"Repat 5 times", {1, 2}, kStart});
        EXPECT_EQ(Plays(), 3u);
    }
    xPending restarted(store_);
    ASSERT_EQ(restarted.Jobs().size(), 3u);
    EXPECT_TRUE(restarted.WatchesUntilRead(std::vector<BYTE>{1, 2}));
    restarted.MessageEnded(std::vector<BYTE>{1, 2});
    EXPECT_FALSE(restarted.WatchesUntilRead(std::vector<BYTE>{1, 2}));
    EXPECT_TRUE(restarted.WatchesUntilRead(std::vector<BYTE>{3, 4}));
    // A counted repetition of the same message goes on.
    EXPECT_EQ(restarted.Jobs().size(), 2u);
}

TEST_F(PendingTest, ScheduleFailuresEndTheEngineWithTheirPlace) {
    platform::FailCall("ScheduleDatabase::Open");
    EXPECT_FATAL_ERROR(xPending failing(store_), "OpenSchedule failed.", "xPending::xPending");
    platform::FailCall("ScheduleDatabase::ReadJobs");
    EXPECT_FATAL_ERROR(xPending failing(store_), "ReadJobs failed.", "xPending::xPending");

    xPending pending(store_);
    platform::FailCall("ScheduleDatabase::AddJob");
    EXPECT_FATAL_ERROR(pending.QueueReply({kStart + 1000, u"+3630111", u"later"}), "AddJob failed.",
                       "xPending::QueueReply");
    platform::FailCall("ScheduleDatabase::AddJob");
    EXPECT_FATAL_ERROR(pending.StartTone({u"\\Windows\\Ring.wav", u"Repat until read", {1}, kStart}),
                       "AddJob failed.", "xPending::StartTone");
    pending.StartTone({u"\\Windows\\Ring.wav", u"Repat until read", {1}, kStart});
    At(TONE_UNTIL_READ_EVERY_MS);
    platform::FailCall("ScheduleDatabase::RemoveJob");
    EXPECT_FATAL_ERROR(pending.ServeDue(), "RemoveJob failed.", "xPending::ServeDue");
    platform::FailCall("ScheduleDatabase::WriteStamp");
    EXPECT_FATAL_ERROR(pending.ServeDue(), "WriteStamp failed.", "xPending::ServeDue");
}

// A reply leaves the schedule before it is sent: a send that ends the engine
// half-way is not repeated by the next engine (at most once, never twice).
TEST_F(PendingTest, AReplyWhoseSendingFailsIsNotSentAgain) {
    {
        xPending pending(store_);
        pending.QueueReply({kStart + 1000, u"+3630111", u"later"});
        pending.ServeDue();
        ASSERT_EQ(pending.Jobs().size(), 1u);
        At(1000);
        platform::FailCall("IMessage::SubmitMessage");
        EXPECT_FATAL_ERROR(pending.ServeDue(), "SubmitMessage failed.", "xPending::ServeDue");
        EXPECT_TRUE(pending.Jobs().empty());
    }
    xPending restarted(store_);
    EXPECT_TRUE(restarted.Jobs().empty());
}

}  // namespace
