// Rules that act over time, with the real engine and rule client on a test
// device whose clock the test sets (platform/base/Clock.h): a reply that leaves
// after its delay and is kept by the schedule across an engine's end, tones
// that repeat and end, and the guards that keep automatic answers from
// looping between auto-responders.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>

#include "foundation/DataFiles.h"
#include "foundation/PendingRequests.h"
#include "foundation/Settings.h"
#include "foundation/Startup.h"
#include "platform/base/Clock.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"
#include "platform/device/ScheduleDatabase.h"
#include "platform/device/ShellJournal.h"
#include "platform/base/Utf.h"
#include "testsupport/Environment.h"
#include "tests/PhoneFixture.h"
#include "tools/device/IsoTime.h"
#include "testsupport/CaseName.h"
#include "tools/device/DeviceInstall.h"

namespace quilltest {
namespace {

constexpr char kSender[] = "Anna <+3630111>";
constexpr char16_t kNumber[] = u"+3630111";
constexpr char16_t kRing[] = u"\\Windows\\Ring.wav";
// Any fixed time: the clock stands still unless the test moves it.
constexpr std::int64_t kStart = 1'800'000'000'000;

TestRule PhoneRule(std::u16string_view phone, std::u16string_view action, std::u16string_view d1 = u"",
                   std::u16string_view d2 = u"", std::u16string_view d3 = u"") {
    return {{action, u"", u"", phone, u"AND", u"", d1, d2, d3}, 1};
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A PCM wave file that plays `seconds` seconds (8000 bytes a second).
void WriteWave(std::u16string_view phonePath, std::uint32_t seconds) {
    std::uint32_t data = 8000 * seconds;
    std::ofstream out(platform::HostPath(phonePath), std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](std::uint16_t v) {
        out.put(static_cast<char>(v & 0xFF));
        out.put(static_cast<char>(v >> 8));
    };
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    out.write("data", 4);
    u32(data);
    out << std::string(data, '\x80');
}

// The system in service on a device with a test clock, which every process
// the test starts reads.
class PendingWorkTest : public PhoneTest {
protected:
    void SetUp() override {
        clockFile_ = device_.Root() / "clock";
        ASSERT_TRUE(platform::WriteTestClock(clockFile_, kStart));
        SetEnvironment(platform::TEST_CLOCK_VARIABLE, clockFile_.string());
        PhoneTest::SetUp();
    }
    void TearDown() override {
        PhoneTest::TearDown();
        SetEnvironment(platform::TEST_CLOCK_VARIABLE, std::nullopt);
    }

    // Sets the clock to `seconds` after the start.
    void At(double seconds) {
        now_ = kStart + static_cast<std::int64_t>(seconds * 1000);
        ASSERT_TRUE(platform::WriteTestClock(clockFile_, now_));
    }

    // Waits until the engine has looked at its due work at the clock's time.
    bool EngineLooked() {
        return WaitUntil([&] {
            platform::ScheduleDatabase schedule;
            std::int64_t served = 0;
            return schedule.Open() && schedule.ReadStamp(SERVED_STAMP, &served) && served >= now_;
        });
    }

    std::vector<platform::ScheduledJob> Jobs() {
        platform::ScheduleDatabase schedule;
        EXPECT_TRUE(schedule.Open());
        return schedule.ReadJobs().value_or(std::vector<platform::ScheduledJob>{});
    }

    std::size_t RingPlays() {
        std::vector<std::string> files = Field(PhoneArray({"sounds"}), "file");
        return static_cast<std::size_t>(std::count(files.begin(), files.end(), "\\Windows\\Ring.wav"));
    }

    std::string Log() { return ReadText(platform::HostPath(OutputDir() + u"\\Quillmoor.log")); }

    void KillEngine() {
        for (pid_t pid : DeviceProcesses(device_.Root(), "quillrun")) ::kill(pid, SIGKILL);
        ASSERT_TRUE(WaitUntil([&] { return DeviceProcesses(device_.Root(), "quillrun").empty(); }));
        // A dying process leaves the process list before its sockets close.
        ASSERT_TRUE(WaitUntil([] { return !EngineWindowExists(); }));
    }

    std::filesystem::path clockFile_;
    std::int64_t now_ = kStart;
};

TEST_F(PendingWorkTest, ReplyWithDelayLeavesAfterItAndNotBefore) {
    WriteRules({PhoneRule(kNumber, u"Reply", u"I am driving", u"30")});
    Control(u"CACHE_REFRESH");
    EXPECT_EQ(Receive(kSender, "where are you")["handled"], "false");
    EXPECT_TRUE(TextsIn("SMS/Outbox").empty());

    // quillctl says what waits and why.
    ToolResult pending = RunQuillctl({"pending"});
    EXPECT_EQ(pending.exitCode, 0) << pending.err;
    EXPECT_EQ(pending.out, "reply to +3630111 due in 30 s: I am driving\n");
    ToolResult json = RunQuillctl({"pending", "--json"});
    EXPECT_EQ(json.out, "[{\"kind\": \"reply\", \"due\": " + std::to_string(kStart + 30'000) +
                            ", \"due_in\": 30, \"to\": \"+3630111\", \"text\": \"I am driving\", \"due_at\": \"" +
                            devicetools::IsoTime(kStart + 30'000) + "\"}]\n");

    At(29.9);
    ASSERT_TRUE(EngineLooked());
    EXPECT_TRUE(TextsIn("SMS/Outbox").empty());
    EXPECT_EQ(Jobs().size(), 1u);

    At(30);
    ASSERT_TRUE(EngineLooked());
    EXPECT_TRUE(Jobs().empty());
    // The transport sends it by itself, to the sender, with no phone command run.
    ASSERT_TRUE(WaitUntil([] { return !platform::ReadJournalLines("sent.jsonl").empty(); }));
    EXPECT_EQ(RunQuillctl({"pending"}).out, "nothing pending\n");
    std::vector<JsonObject> sent = PhoneArray({"sent"});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["to"], "+3630111");
    EXPECT_EQ(sent[0]["text"], "I am driving");
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent Items") == std::vector<std::string>{"I am driving"}; }));
}

// An engine with a reply waiting and nothing due sleeps: over an idle
// stretch none of its threads wakes (a beat would, and so would a journal
// read by the clock). It still wakes when the reply falls due.
TEST_F(PendingWorkTest, AnIdleEngineSleepsUntilItsWorkIsDue) {
    if (kSanitizerWakesEveryProcess) GTEST_SKIP() << "the sanitizer's own thread wakes every process";
    WriteRules({PhoneRule(kNumber, u"Reply", u"I am driving", u"30")});
    Control(u"CACHE_REFRESH");
    Receive(kSender, "where are you");
    At(10);
    ASSERT_TRUE(EngineLooked());
    std::vector<pid_t> engines = DeviceProcesses(device_.Root(), "quillrun");
    ASSERT_EQ(engines.size(), 1u);
    // The store events of the receive reach the engine's watch soon after it:
    // the stretch begins once the engine has been still for a moment.
    ASSERT_TRUE(WaitUntil([&] { return StillFor(engines[0], std::chrono::milliseconds(300)); }));
    EXPECT_TRUE(StillFor(engines[0], std::chrono::seconds(2)));

    At(30);
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent Items") == std::vector<std::string>{"I am driving"}; }));
    EXPECT_EQ(Field(PhoneArray({"sent"}), "text"), std::vector<std::string>{"I am driving"});
}

TEST_F(PendingWorkTest, QueueOutlivesAKilledAndAStoppedEngineAndSendsOnce) {
    WriteRules({PhoneRule(kNumber, u"Reply", u"later", u"60")});
    Control(u"CACHE_REFRESH");
    Receive(kSender, "first");
    KillEngine();
    At(61);
    EXPECT_EQ(RunQuillctl({"pending"}).out, "reply to +3630111 overdue 1 s: later\n");
    ASSERT_EQ(RunQuillctl({"start"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent Items") == std::vector<std::string>{"later"}; }));
    EXPECT_TRUE(Jobs().empty());

    // "quillctl stop" keeps a queued reply as well; a second start sends only it.
    At(4000);
    Receive(kSender, "second");
    ASSERT_EQ(RunQuillctl({"stop"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return DeviceProcesses(device_.Root(), "quillrun").empty(); }));
    ASSERT_TRUE(WaitUntil([] { return !EngineWindowExists(); }));
    EXPECT_EQ(Jobs().size(), 1u);
    At(4100);
    ASSERT_EQ(RunQuillctl({"start"}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent Items").size() == 2; }));
    EXPECT_TRUE(Jobs().empty());
    EXPECT_TRUE(TextsIn("SMS/Outbox").empty());
    EXPECT_EQ(Field(PhoneArray({"sent"}), "text"), (std::vector<std::string>{"later", "later"}));
}

// Replies written into the schedule as the engine queues them, due now.
void QueueDueReplies(std::size_t count, std::int64_t due) {
    platform::ScheduleDatabase schedule;
    ASSERT_TRUE(schedule.Open());
    for (std::size_t i = 0; i < count; ++i) {
        platform::ScheduledJob job;
        job.kind = JOB_REPLY;
        job.dueMs = due;
        job.text1 = u"+3630111";
        job.text2 = u"r" + platform::DecimalText(static_cast<std::int64_t>(i));
        ASSERT_NE(schedule.AddJob(job), 0);
    }
}

std::size_t JobCount() {
    platform::ScheduleDatabase schedule;
    return schedule.Open() ? schedule.ReadJobs().value_or(std::vector<platform::ScheduledJob>{}).size() : 0;
}

// A flood of due replies is served between the engine's other messages: an
// SMS that arrives while they are sent is answered before they are all out.
TEST_F(PendingWorkTest, AnSmsIsServedWhileManyRepliesAreDue) {
    constexpr std::size_t kDue = 3000;
    WriteRules({PhoneRule(u"+3630999", u"Store", u"SMS/Kept", u"Immediately after receive")});
    // Killed rather than stopped: a stop unregisters the rule client, and the
    // next start's registration restarts the messaging application, which
    // may take seconds while the engine already sends the replies.
    KillEngine();
    QueueDueReplies(kDue, kStart);
    ASSERT_EQ(RunQuillctl({"start"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return JobCount() < kDue; }, std::chrono::seconds(30), std::chrono::milliseconds(20)));

    EXPECT_EQ(Receive("+3630999", "while busy")["handled"], "true");
    std::size_t left = JobCount();
    EXPECT_GT(left, 0u) << "every reply had been sent before the SMS was served: no race";
    EXPECT_EQ(TextsIn("SMS/Kept"), std::vector<std::string>{"while busy"});
    EXPECT_TRUE(WaitUntil([&] { return JobCount() == 0; }, std::chrono::seconds(120), std::chrono::milliseconds(50)));
}

// The engine killed again and again while it sends: every reply leaves once.
TEST_F(PendingWorkTest, KilledWhileSendingEveryReplyLeavesOnce) {
    constexpr std::size_t kDue = 2000;
    constexpr int kKills = 10;
    // Killed rather than stopped: a stop unregisters the rule client, and the
    // next start's registration restarts the messaging application, which
    // may take seconds while the engine already sends; each start here
    // starts the engine alone, so that the kill comes while it sends.
    KillEngine();
    QueueDueReplies(kDue, kStart);
    int kills = 0;
    for (std::size_t before = kDue; kills < kKills; ++kills) {
        ASSERT_EQ(RunQuillctl({"start"}).exitCode, 0);
        ASSERT_TRUE(WaitUntil([&] { return JobCount() < before; }, std::chrono::seconds(30)));
        KillEngine();
        std::size_t left = JobCount();
        if (left == 0) break;
        before = left;
    }
    EXPECT_EQ(kills, kKills) << "the engine sent everything before it was killed often enough";
    ASSERT_EQ(RunQuillctl({"start"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return JobCount() == 0; }, std::chrono::seconds(60)));
    // What the engines submitted leaves the Outbox by itself; once it is
    // empty nothing moves any more. Each reply was made once (one message
    // in Sent Items) and transmitted once (one line in the shell's record).
    ASSERT_TRUE(WaitUntil([&] { return TextsIn("SMS/Outbox").empty(); }, std::chrono::seconds(60)))
        << TextsIn("SMS/Outbox").size() << " left in the Outbox";
    for (const std::vector<std::string>& texts : {TextsIn("SMS/Sent Items"), Field(PhoneArray({"sent"}), "text")}) {
        std::map<std::string, int> times;
        for (const std::string& text : texts) ++times[text];
        EXPECT_EQ(times.size(), kDue);
        for (const auto& [text, count] : times) EXPECT_EQ(count, 1) << text;
    }
}

// A user who removes schedule.db while the engine runs loses what it held,
// and nothing more: later replies are kept and sent from the new file.
TEST_F(PendingWorkTest, ARemovedScheduleIsMadeAnewWhileTheEngineRuns) {
    WriteRules({PhoneRule(kNumber, u"Reply", u"later", u"30")});
    Control(u"CACHE_REFRESH");
    Receive(kSender, "first");
    ASSERT_EQ(Jobs().size(), 1u);
    ASSERT_TRUE(std::filesystem::remove(platform::DeviceRoot() / "schedule.db"));
    At(10);
    ToolResult second = RunQuillphone({"receive", "--from", kSender, "--text", "second"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    std::vector<platform::ScheduledJob> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].dueMs, kStart + 40'000);
    At(40);
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent Items") == std::vector<std::string>{"later"}; }));
    EXPECT_EQ(Field(PhoneArray({"sent"}), "text"), std::vector<std::string>{"later"});
}

// A damaged schedule.db is set aside when the engine starts; the system
// stays in service and says where the damaged file went.
TEST_F(PendingWorkTest, ADamagedScheduleIsSetAsideAndTheSystemStaysInService) {
    WriteRules({PhoneRule(kNumber, u"Reply", u"later", u"30")});
    ASSERT_EQ(RunQuillctl({"stop"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return DeviceProcesses(device_.Root(), "quillrun").empty(); }));
    {
        std::ofstream damaged(platform::DeviceRoot() / "schedule.db", std::ios::binary | std::ios::trunc);
        damaged << std::string(8192, 'Q');
    }
    ASSERT_EQ(RunQuillctl({"start"}).exitCode, 0);
    ToolResult received = RunQuillphone({"receive", "--from", kSender, "--text", "hello"});
    ASSERT_EQ(received.exitCode, 0) << received.err;
    EXPECT_EQ(Jobs().size(), 1u);

    std::vector<std::filesystem::path> aside = platform::ScheduleDatabase::SetAsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(aside[0]), 8192u);
    EXPECT_NE(Log().find("The schedule was damaged: it is kept as \"" + aside[0].string() + "\""), std::string::npos)
        << Log();
    ToolResult pending = RunQuillctl({"pending"});
    EXPECT_EQ(pending.exitCode, 0);
    EXPECT_EQ(pending.out, "reply to +3630111 due in 30 s: later\n");
    EXPECT_NE(pending.err.find("a damaged schedule was set aside as " + aside[0].string()), std::string::npos)
        << pending.err;
}

// A schedule that can be neither opened nor made anew (here a directory
// stands in its place) ends the engine at its start: the tool that waited
// for an answer says so instead of only that none came.
TEST_F(PendingWorkTest, AScheduleThatCannotBeOpenedIsNamedByTheTool) {
    ASSERT_EQ(RunQuillctl({"stop"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return DeviceProcesses(device_.Root(), "quillrun").empty(); }));
    ASSERT_TRUE(WaitUntil([] { return !EngineWindowExists(); }));
    std::filesystem::path file = platform::DeviceRoot() / "schedule.db";
    std::filesystem::remove(file);
    ASSERT_TRUE(std::filesystem::create_directory(file));
    ToolResult result = RunQuillctl({"command", "HIDE_ALL"});
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.err.find("TimeOut!"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("the engine cannot open its schedule (schedule.db on the device)"), std::string::npos)
        << result.err;
    std::filesystem::remove(file);
}

// Times no rule can make (a damaged schedule's) are shown as such, without
// overflowing. The engine is stopped: it would serve the job long overdue
// before the listing, and the listing reads the schedule without it.
TEST_F(PendingWorkTest, PendingShowsTimesOutOfRangeSoundly) {
    ASSERT_EQ(RunQuillctl({"stop"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil([&] { return DeviceProcesses(device_.Root(), "quillrun").empty(); }));
    {
        platform::ScheduleDatabase schedule;
        ASSERT_TRUE(schedule.Open());
        for (std::int64_t due : {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
            platform::ScheduledJob job;
            job.kind = JOB_REPLY;
            job.dueMs = due;
            job.text1 = u"+3630111";
            job.text2 = u"odd";
            ASSERT_NE(schedule.AddJob(job), 0);
        }
    }
    ToolResult pending = RunQuillctl({"pending"});
    EXPECT_EQ(pending.out,
              "reply to +3630111 overdue since no valid time: odd\n"
              "reply to +3630111 due at no valid time: odd\n");
    ToolResult json = RunQuillctl({"pending", "--json"});
    EXPECT_NE(json.out.find("\"due_in\": -1000003599"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"due_in\": 1000003599"), std::string::npos) << json.out;
}

TEST_F(PendingWorkTest, RepeatFiveTimesPlaysFiveTimesOneAfterTheOther) {
    WriteWave(kRing, 2);
    WriteRules({PhoneRule(kNumber, u"Tone", kRing, u"Repat 5 times")});
    Control(u"CACHE_REFRESH");
    EXPECT_EQ(Receive(kSender, "ring")["handled"], "true");
    EXPECT_EQ(RingPlays(), 1u);
    // No play before the previous one has ended (the file plays 2 s).
    At(1.9);
    ASSERT_TRUE(EngineLooked());
    EXPECT_EQ(RingPlays(), 1u);
    for (std::size_t play = 2; play <= 5; ++play) {
        At(2.0 * static_cast<double>(play - 1));
        EXPECT_TRUE(WaitUntil([&] { return RingPlays() == play; })) << play;
    }
    EXPECT_TRUE(Jobs().empty());
    // Only the rule's tone: not the phone's own sound.
    EXPECT_EQ(PhoneArray({"sounds"}).size(), 5u);
}

TEST_F(PendingWorkTest, RepeatUntilReadEndsWhenTheMessageIsRead) {
    WriteRules({PhoneRule(kNumber, u"Tone", kRing, u"Repat until read")});
    Control(u"CACHE_REFRESH");
    Receive(kSender, "ring until read");
    EXPECT_EQ(RingPlays(), 1u);
    At(30);
    EXPECT_TRUE(WaitUntil([&] { return RingPlays() == 2; }));
    At(60);
    EXPECT_TRUE(WaitUntil([&] { return RingPlays() == 3; }));
    std::vector<platform::ScheduledJob> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    std::string inbox = PhoneArray({"list", "SMS/Inbox"}).at(0)["entryid"].value();
    EXPECT_EQ(platform::ToUtf8(HexOf(jobs[0].key)), inbox);
    ToolResult listed = RunQuillctl({"pending"});
    EXPECT_EQ(listed.out, "tone \\Windows\\Ring.wav (Repat until read): next in 30 s, ends in 3540 s\n");

    ASSERT_EQ(RunQuillphone({"read", inbox}).exitCode, 0);
    EXPECT_TRUE(WaitUntil([&] { return Jobs().empty(); }, kWatchTimeout));
    At(90);
    EXPECT_EQ(RingPlays(), 3u);
}

TEST_F(PendingWorkTest, RepeatUntilReadEndsAfterAnHour) {
    WriteRules({PhoneRule(kNumber, u"Tone", kRing, u"Repat until read")});
    Control(u"CACHE_REFRESH");
    Receive(kSender, "nobody reads this");
    // A repetition that fell behind plays once and goes on, it does not catch up.
    At(3599);
    EXPECT_TRUE(WaitUntil([&] { return RingPlays() == 2; }));
    At(3600);
    EXPECT_TRUE(WaitUntil([&] { return Jobs().empty(); }));
    EXPECT_EQ(RingPlays(), 2u);
}

// The loop guards, each case a series of arrivals (sender, seconds after
// the start) and what left.
struct LoopCase {
    const char* name;
    std::vector<TestRule> rules;
    std::optional<DWORD> replyInterval;
    std::vector<std::pair<std::string, double>> arrivals;
    std::vector<std::pair<std::string, std::string>> sent;  // to, text
    std::string logged;                                     // a line the log must hold
};

void PrintTo(const LoopCase& loopCase, std::ostream* out) { *out << loopCase.name; }

class LoopGuardTest : public PendingWorkTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopGuardTest, AutomaticAnswersDoNotLoop) {
    const LoopCase& guard = GetParam();
    if (guard.replyInterval) SetRegistryNum(u"ReplyInterval", *guard.replyInterval);
    WriteRules(guard.rules);
    Control(u"CACHE_REFRESH");
    for (const auto& [sender, seconds] : guard.arrivals) {
        At(seconds);
        Receive(sender, "are you there");
    }
    std::vector<std::pair<std::string, std::string>> sent;
    for (JsonObject& message : PhoneArray({"sent"})) sent.emplace_back(*message["to"], *message["text"]);
    EXPECT_EQ(sent, guard.sent);
    if (!guard.logged.empty()) {
        EXPECT_NE(Log().find(guard.logged), std::string::npos) << Log();
    }
}

const TestRule kReply = PhoneRule(kNumber, u"Reply", u"away", u"0");
const std::pair<std::string, std::string> kAway{"+3630111", "away"};

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopGuardTest,
    ::testing::Values(
        LoopCase{"AlphanumericSender", {PhoneRule(u"4455667", u"Reply", u"away", u"0")}, {}, {{"Shop 4455667", 0}},
                 {}, "Reply to \"Shop 4455667\" not sent: the sender is no dialable number."},
        LoopCase{"ShortCode", {PhoneRule(u"12345", u"Reply", u"away", u"0")}, {}, {{"12345", 0}}, {},
                 "Reply to \"12345\" not sent: the sender is a short code."},
        LoopCase{"SixDigitsAreANumber", {PhoneRule(u"123456", u"Reply", u"away", u"0")}, {}, {{"123456", 0}},
                 {{"123456", "away"}}, ""},
        LoopCase{"SameSenderWithinTheInterval", {kReply}, {}, {{kSender, 0}, {kSender, 3599}}, {kAway},
                 "Reply to \"+3630111\" not sent: the same rule answered it 3599 seconds ago (ReplyInterval 3600)."},
        LoopCase{"SameSenderAfterTheInterval", {kReply}, {}, {{kSender, 0}, {kSender, 3600}}, {kAway, kAway}, ""},
        LoopCase{"IntervalSetShorter", {kReply}, 60, {{kSender, 0}, {kSender, 30}, {kSender, 61}}, {kAway, kAway},
                 "answered it 30 seconds ago (ReplyInterval 60)."},
        // Set back ten minutes after an answer: silent for one interval from
        // the first message that finds the clock behind, not only until the
        // clock is back where it was.
        LoopCase{"ClockSetBack", {kReply}, {}, {{kSender, 600}, {kSender, 0}, {kSender, 3599}, {kSender, 3600}},
                 {kAway, kAway}, "the same rule answered it at a time the clock has not reached again"},
        LoopCase{"IntervalZeroIsNoLimit", {kReply}, 0, {{kSender, 0}, {kSender, 1}, {kSender, 2}},
                 {kAway, kAway, kAway}, ""},
        LoopCase{"TwoRulesAnswerOnceEach", {kReply, kReply}, {}, {{kSender, 0}, {kSender, 10}}, {kAway, kAway}, ""},
        LoopCase{"DelayedReplyCountsAtArrival", {PhoneRule(kNumber, u"Reply", u"away", u"30")}, {},
                 {{kSender, 0}, {kSender, 10}}, {}, "answered it 10 seconds ago (ReplyInterval 3600)."},
        LoopCase{"ForwardNeverToTheSender",
                 {PhoneRule(kNumber, u"Forward", u"+36 30 111", u"Custom text", u"back"),
                  PhoneRule(kNumber, u"Forward", u"+361", u"Custom text", u"on")},
                 {}, {{kSender, 0}, {kSender, 1}}, {{"+361", "on"}, {"+361", "on"}},
                 "Forward to \"+36 30 111\" not sent: it is the number the message came from."}),
    quilltest::CaseName());

// Switches the device of this process (and of the tools it runs) while it
// lives.
class DeviceSwitch {
public:
    explicit DeviceSwitch(const std::filesystem::path& root) : previous_(EnvironmentValue("QUILLMOOR_DEVICE")) {
        SetEnvironment("QUILLMOOR_DEVICE", root.string());
    }
    ~DeviceSwitch() { SetEnvironment("QUILLMOOR_DEVICE", previous_); }

private:
    std::optional<std::string> previous_;
};

TEST_F(PendingWorkTest, TwoAutoRespondersStopAfterOneReplyEach) {
    const std::string numberA = "+3630111";
    const std::string numberB = "+3630222";
    std::filesystem::path deviceB = device_.Root() / "second-device";
    std::filesystem::create_directories(deviceB);
    WriteRules({PhoneRule(u"+3630222", u"Reply", u"A is away", u"0")});
    Control(u"CACHE_REFRESH");
    {
        DeviceSwitch onB(deviceB);
        devicetools::InstallPrograms(ProgramDir());
        WriteInstallationSettings();
        CreateDataDirectories();
        {
            OwnedFile profiles = MyCreateFile(OutputDir(), u"Settings", u"", u"Profiles.dat", u"w");
            ASSERT_TRUE(profiles);
            std::fputs("General\nHome\nMeeting\nOutdoor\nSleep\n", profiles.get());
        }
        ASSERT_EQ(RunQuillphone({"install"}).exitCode, 0);
        WriteRules({PhoneRule(u"+3630111", u"Reply", u"B is away", u"0")});
        ASSERT_EQ(RunQuillctl({"start"}).exitCode, 0);
    }
    auto sentOn = [&](const std::filesystem::path* device) {
        std::optional<DeviceSwitch> on;
        if (device != nullptr) on.emplace(*device);
        return PhoneArray({"sent"});
    };
    auto receiveOn = [&](const std::filesystem::path* device, const std::string& from, const std::string& text) {
        std::optional<DeviceSwitch> on;
        if (device != nullptr) on.emplace(*device);
        Receive(from, text);
    };

    // B writes first; then the test is the network between the two phones.
    receiveOn(nullptr, numberB, "hello");
    std::size_t deliveredFromA = 0;
    std::size_t deliveredFromB = 0;
    for (int round = 0; round < 10; ++round) {
        std::vector<JsonObject> fromA = sentOn(nullptr);
        std::vector<JsonObject> fromB = sentOn(&deviceB);
        if (fromA.size() == deliveredFromA && fromB.size() == deliveredFromB) break;
        for (; deliveredFromA < fromA.size(); ++deliveredFromA) {
            receiveOn(&deviceB, numberA, *fromA[deliveredFromA]["text"]);
        }
        for (; deliveredFromB < fromB.size(); ++deliveredFromB) {
            receiveOn(nullptr, numberB, *fromB[deliveredFromB]["text"]);
        }
    }
    EXPECT_EQ(Field(sentOn(nullptr), "text"), std::vector<std::string>{"A is away"});
    EXPECT_EQ(Field(sentOn(&deviceB), "text"), std::vector<std::string>{"B is away"});
    EXPECT_NE(Log().find("Reply to \"+3630222\" not sent: the same rule answered it"), std::string::npos);

    DeviceSwitch onB(deviceB);
    RunQuillctl({"stop"});
    EndDeviceProcesses(deviceB, "quillrun", 5);
    EndDeviceProcesses(deviceB, "quilltmail", 5);
    std::error_code ignored;
    std::filesystem::remove_all(platform::RuntimeDir(), ignored);
}

}  // namespace
}  // namespace quilltest
