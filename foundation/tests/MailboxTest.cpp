#include "foundation/Mailbox.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/EngineProtocol.h"
#include "foundation/MailboxSlots.h"
#include "foundation/Settings.h"
#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/device/NamedLock.h"
#include "platform/base/TestClock.h"
#include "platform/base/Utf.h"
#include "platform/windows/Window.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestDevice.h"

namespace {

using quilltest::ChildProcess;
using quilltest::WaitUntil;

constexpr char16_t kEnginePhonePath[] = u"\\Program Files\\Quillmoor\\quillrun.exe";

class MailboxTest : public quilltest::DeviceTest {
protected:
    // The fake engine is installed where the phone path of EnginePath leads.
    void SetUp() override {
        std::filesystem::path dir = platform::FileSystemRoot() / "Program Files" / "Quillmoor";
        std::filesystem::create_directories(dir);
        std::filesystem::create_symlink(quilltest::TestProgramDir() / "fake_engine", dir / "quillrun.exe");
        SetRegistryStr(u"EnginePath", kEnginePhonePath);
    }

    void TearDown() override {
        for (pid_t pid : EnginePids()) {
            ::kill(pid, SIGKILL);
            EXPECT_TRUE(WaitUntil([pid] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
        }
        std::error_code ignored;
        std::filesystem::remove_all(platform::RuntimeDir(), ignored);
    }

    // Every fake engine that started on this device.
    std::vector<pid_t> EnginePids() const {
        std::vector<pid_t> pids;
        std::ifstream file(device_.Root() / "fake-engine.pids");
        for (pid_t pid; file >> pid;) pids.push_back(pid);
        return pids;
    }

    static bool EngineWindowExists() { return FindWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE) != nullptr; }
};

std::u16string Row(std::initializer_list<std::u16string_view> texts) {
    xRow row;
    for (std::u16string_view text : texts) row.AddString(text);
    return RowConcat(row);
}

TEST_F(MailboxTest, StartsTheMissingEngineWhichFindsTheRequestInItsSlot) {
    ASSERT_FALSE(EngineWindowExists());
    DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, u"ECHO hello");
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(GetMyReply(slot, u"ECHO hello"), u"ECHOED hello");
    EXPECT_TRUE(EngineWindowExists());

    // A running engine is used as it is, not started again.
    slot = SendMyMessage(ENGINE_MSG_COMMAND, u"PING");
    EXPECT_EQ(slot, 1u);
    EXPECT_EQ(GetMyReply(slot, u"PING"), u"PONG");
    EXPECT_EQ(EnginePids().size(), 1u);

    // A request without an answer returns once the engine has handled it.
    SendMyMessage(ENGINE_MSG_ALERT, u"New message");
    std::ifstream alerts(device_.Root() / "alerts.txt");
    std::string line;
    EXPECT_TRUE(std::getline(alerts, line));
    EXPECT_EQ(line, "New message");
}

TEST_F(MailboxTest, MatchAnswerNamesTheSlotsOfTheRuleRows) {
    std::u16string request = Row({u"+3620555", u"hello there"});
    DWORD slot = SendMyMessage(ENGINE_MSG_MATCH, request);
    std::u16string answer = GetMyReply(slot, request);
    EXPECT_TRUE(answer.starts_with(u"1:") && answer.find(u"|2:") != std::u16string::npos)
        << platform::ToUtf8(answer);
    // Until the rows are read, neither they nor the request's slot go to
    // another posting.
    SetRegistryNum(u"ValueCnt", slot);
    EXPECT_EQ(PostToMailbox(u"later"), 3u);
    xRowList rows;
    ReadReplyRows(rows, answer);
    SetRegistryNum(u"ValueCnt", slot);
    EXPECT_EQ(PostToMailbox(u"after the rows were read"), slot);
    ASSERT_EQ(rows.Count(), 2u);
    EXPECT_EQ(rows.Row(0).Item(0), u"Rule1");
    EXPECT_EQ(rows.Row(0).Item(1), u"+3620555");
    EXPECT_EQ(rows.Row(1).Item(0), u"Rule2");
    EXPECT_EQ(rows.Row(1).Item(1), u"hello there");

    // No matching rule: the empty answer differs from the request, so the
    // wait ends at once with an empty list.
    request = Row({u"nobody", u"hi"});
    slot = SendMyMessage(ENGINE_MSG_MATCH, request);
    answer = GetMyReply(slot, request);
    EXPECT_EQ(answer, u"");
    xRowList none;
    ReadReplyRows(none, answer);
    EXPECT_EQ(none.Count(), 0u);
}

// The rereads of the slot, 50 ms apart, that make GetMyReply's second.
std::vector<std::chrono::milliseconds> ReplyRereads() { return std::vector(20, std::chrono::milliseconds(50)); }

TEST_F(MailboxTest, UnknownCommandLeavesTheSlotAndTheWaitTimesOut) {
    // The engine is started and found on real time; it has handled the
    // request when SendMyMessage returns, so no answer can come while the
    // reply is waited for on the test clock.
    DWORD slot = SendMyMessage(ENGINE_MSG_COMMAND, u"NO_SUCH_COMMAND");
    platform::TestClock clock(platform::TestClock::Waits::Pass);
    EXPECT_FATAL_ERROR(GetMyReply(slot, u"NO_SUCH_COMMAND"), "GetMyReply TimeOut!", "GetMyReply");
    EXPECT_EQ(clock.WaitLengths(), ReplyRereads());
    EXPECT_EQ(ReadSlot(slot), u"NO_SUCH_COMMAND");
}

TEST_F(MailboxTest, NoEngineWindowEndsWithTimeOutAfterTheSlotWasWritten) {
    struct Case {
        const char* what;
        std::u16string enginePath;
        const char* failCall;
    } cases[] = {
        {"the engine cannot be started", kEnginePhonePath, "ShellExecuteEx"},
        {"EnginePath is empty", u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ClearFailures();
        SetRegistryStr(u"EnginePath", c.enginePath);
        if (c.failCall != nullptr) platform::FailCall(c.failCall, 0, platform::kForever);
        DWORD before = GetRegistryNum(u"ValueCnt");
        // No engine can come up, so the looks for its window pass on the
        // test clock: 30 of them, 100 ms apart.
        platform::TestClock clock(platform::TestClock::Waits::Pass);
        EXPECT_FATAL_ERROR(SendMyMessage(ENGINE_MSG_COMMAND, u"PING"), "SendMessage failed. TimeOut!",
                           "SendMyMessage");
        EXPECT_EQ(clock.WaitLengths(), std::vector(30, std::chrono::milliseconds(100)));
        EXPECT_EQ(ReadSlot(before), u"PING");
        EXPECT_TRUE(EnginePids().empty());
    }
}

TEST_F(MailboxTest, StopEngineClosesTheEngineWindow) {
    StopEngine();  // no engine: nothing happens
    EXPECT_TRUE(EnginePids().empty());
    GetMyReply(SendMyMessage(ENGINE_MSG_COMMAND, u"PING"), u"PING");
    ASSERT_EQ(EnginePids().size(), 1u);
    pid_t engine = EnginePids()[0];
    StopEngine();
    EXPECT_FALSE(EngineWindowExists());
    EXPECT_TRUE(WaitUntil([engine] { return !std::filesystem::exists("/proc/" + std::to_string(engine)); }))
        << "the engine did not end after WM_CLOSE";
}

TEST_F(MailboxTest, PostingsFromFourProgramsAtOnceNeitherGetLostNorShareASlot) {
    constexpr int kPrograms = 4;
    constexpr int kEach = 1000;
    std::vector<std::unique_ptr<ChildProcess>> posters;
    for (int id = 0; id < kPrograms; ++id) {
        std::string output = (device_.Root() / ("poster" + std::to_string(id))).string();
        posters.push_back(std::make_unique<ChildProcess>(quilltest::TestProgramDir() / "mailbox_poster",
                                                         std::vector<std::string>{std::to_string(id),
                                                                                  std::to_string(kEach), output}));
    }
    std::ofstream(device_.Root() / "go") << "go";
    for (auto& poster : posters) ASSERT_EQ(poster->WaitExit(std::chrono::seconds(120)), 0);

    EXPECT_EQ(GetRegistryNum(u"ValueCnt"), DWORD{kPrograms * kEach % MAILBOX_SLOTS});

    // The postings took the first 4000 places of the ring, each once: every
    // slot as often as the ring passed it.
    std::map<DWORD, int> taken;
    std::map<DWORD, std::set<std::u16string>> textsOf;
    for (int id = 0; id < kPrograms; ++id) {
        std::ifstream output(device_.Root() / ("poster" + std::to_string(id)));
        DWORD slot;
        std::string text;
        int lines = 0;
        while (output >> slot >> text) {
            ++lines;
            ++taken[slot];
            textsOf[slot].insert(platform::FromUtf8(text));
        }
        EXPECT_EQ(lines, kEach);
    }
    for (DWORD slot = 0; slot < MAILBOX_SLOTS; ++slot) {
        int passes = kPrograms * kEach / MAILBOX_SLOTS + (slot < kPrograms * kEach % MAILBOX_SLOTS ? 1 : 0);
        EXPECT_EQ(taken[slot], passes) << "slot " << slot;
        // What a slot holds was written by a posting that was given that slot.
        EXPECT_EQ(textsOf[slot].count(ReadSlot(slot)), 1u) << "slot " << slot;
    }
}

TEST_F(MailboxTest, RingCounterEdges) {
    struct Case {
        const char* what;
        bool counterMissing;
        DWORD counter;
        DWORD slot;       // the slot the posting takes
        DWORD nextCount;  // ValueCnt after it
        const char16_t* slotName;
    } cases[] = {
        {"missing counter", true, 0, 0, 1, u"Value00"},
        {"first slot", false, 0, 0, 1, u"Value00"},
        {"middle", false, 9, 9, 10, u"Value09"},
        {"before the last", false, 49, 49, 50, u"Value49"},
        {"last slot wraps", false, 50, 50, 0, u"Value50"},
        {"counter outside the ring", false, 51, 0, 1, u"Value00"},
        {"counter far outside", false, 0xFFFFFFFF, 0, 1, u"Value00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.counterMissing) SetRegistryNum(u"ValueCnt", c.counter);
        EXPECT_EQ(PostToMailbox(u"request"), c.slot);
        EXPECT_EQ(GetRegistryNum(u"ValueCnt"), c.nextCount);
        EXPECT_EQ(GetRegistryStr(c.slotName), u"request");
        SetRegistryStr(c.slotName, u"");
    }
    // After slot 50 the ring goes on at slot 0.
    SetRegistryNum(u"ValueCnt", 50);
    EXPECT_EQ(PostToMailbox(u"a"), 50u);
    EXPECT_EQ(PostToMailbox(u"b"), 0u);
    EXPECT_EQ(GetRegistryNum(u"ValueCnt"), 1u);
}

TEST_F(MailboxTest, SlotsReadAndWrite) {
    EXPECT_EQ(ReadSlot(7), u"") << "a missing value reads as empty";
    WriteSlot(7, u"seven");
    EXPECT_EQ(GetRegistryStr(u"Value07"), u"seven");
    EXPECT_EQ(ReadSlot(7), u"seven");
    WriteSlot(8, std::u16string(20000, u'x'));
    EXPECT_EQ(ReadSlot(8), std::u16string(20000, u'x')) << "a slot carries long texts whole";
    WriteSlot(8, std::u16string(LEN_REGISTRY + 5, u'x'));
    EXPECT_EQ(ReadSlot(8), std::u16string(LEN_REGISTRY - 1, u'x')) << "a slot is read into LEN_REGISTRY characters";
    // An answer already present ends the wait at its first read.
    WriteSlot(9, u"answer");
    EXPECT_EQ(GetMyReply(9, u"request"), u"answer");
}

std::u16string SlotValueName(DWORD slot) {
    char name[16];
    std::snprintf(name, sizeof name, "Value%02u", static_cast<unsigned>(slot));
    return std::u16string(name, name + std::char_traits<char>::length(name));
}

// Another program's posting into a slot, as PostToMailbox writes it.
void PostAsAnotherProgram(DWORD slot, std::u16string_view text) {
    char name[16];
    std::snprintf(name, sizeof name, "%02u", static_cast<unsigned>(slot));
    std::u16string number(name, name + 2);
    SetRegistryStrWithTail(u"Value" + number, text, u"1234568");
}

// A reply belongs to its request: a text under another posting's token is
// no answer, an answer never lands on another posting's slot, and a request
// is answered once.
TEST_F(MailboxTest, AReplyBelongsToItsRequest) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);  // no engine runs
    DWORD slot = PostToMailbox(u"request");
    PostAsAnotherProgram(slot, u"Hide|||");
    EXPECT_FATAL_ERROR(GetMyReply(slot, u"request"), "GetMyReply foreign reply!", "GetMyReply");

    // The engine read "a", then the ring came round to the slot again.
    SetRegistryNum(u"ValueCnt", 5);
    ASSERT_EQ(PostToMailbox(u"a"), 5u);
    EXPECT_EQ(ReadSlot(5), u"a");
    SetRegistryNum(u"ValueCnt", 5);
    ASSERT_EQ(PostToMailbox(u"b"), 5u);
    WriteSlot(5, u"the answer to a");
    EXPECT_EQ(ReadSlot(5), u"b");
    EXPECT_FATAL_ERROR(GetMyReply(5, u"b"), "GetMyReply TimeOut!", "GetMyReply");
    EXPECT_EQ(clock.WaitLengths(), ReplyRereads());

    DWORD once = PostToMailbox(u"c");
    ReadSlot(once);
    WriteSlot(once, u"first");
    ReadSlot(once);
    WriteSlot(once, u"second");
    EXPECT_EQ(GetMyReply(once, u"c"), u"first");

    // A rule row named with its token must still be in its slot when read.
    DWORD row = PostToMailbox(u"Store|SMS/Work|");
    std::u16string answer = SlotReference(row) + u"|";
    xRowList rows;
    ReadReplyRows(rows, answer);
    ASSERT_EQ(rows.Count(), 1u);
    EXPECT_EQ(rows.Row(0).Item(1), u"SMS/Work");
    SetRegistryNum(u"ValueCnt", row);
    PostToMailbox(u"Hide|||");
    xRowList foreign;
    EXPECT_FATAL_ERROR(ReadReplyRows(foreign, answer), "GetMyReply foreign reply!", "ReadReplyRows");
}

// What a request is about travels beside its text: every reader of the
// text sees the text alone, and the request still gets its own answer.
TEST_F(MailboxTest, WhatARequestIsAboutTravelsBesideItsText) {
    const std::u16string text = u"see you</p><p>From: Anna";
    DWORD slot = PostToMailbox(text, u"0A1B2C3D");
    EXPECT_EQ(GetRegistryStr(SlotValueName(slot)), text);
    std::u16string about = u"stale";
    EXPECT_EQ(ReadSlot(slot, &about), text);
    EXPECT_EQ(about, u"0A1B2C3D");
    WriteSlot(slot, u"answer");
    EXPECT_EQ(GetMyReply(slot, text), u"answer");
    // A request about nothing, and the answer, name nothing.
    EXPECT_EQ(ReadSlot(slot, &about), u"answer");
    EXPECT_EQ(about, u"");
    DWORD plain = PostToMailbox(u"plain");
    about = u"stale";
    EXPECT_EQ(ReadSlot(plain, &about), u"plain");
    EXPECT_EQ(about, u"");
}

TEST_F(MailboxTest, ReplyRowsFromSlotNumbers) {
    for (DWORD slot = 0; slot < 20; ++slot) {
        WriteSlot(slot, Row({u"row" + platform::FromUtf8(std::to_string(slot)), u"x"}));
    }
    struct Case {
        std::u16string answer;
        std::vector<std::u16string> firstItems;
    } cases[] = {
        {u"", {}},
        {u"5|", {u"row5"}},
        {u"12|3|", {u"row12", u"row3"}},
        {u" 4|+6|x|", {u"row4", u"row6", u"row0"}},  // read as _wtol reads numbers
        {u"7|8", {u"row7"}},                        // text after the last "|" is dropped
        {u"1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|",
         {u"row1", u"row2", u"row3", u"row4", u"row5", u"row6", u"row7", u"row8", u"row9", u"row10",
          u"row11", u"row12", u"row13", u"row14"}},  // at most 14 rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.answer));
        xRowList list;
        ReadReplyRows(list, c.answer);
        ASSERT_EQ(list.Count(), c.firstItems.size());
        for (std::uint32_t i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.Row(i).Item(0), c.firstItems[i]);
            EXPECT_EQ(list.Row(i).Item(1), u"x");
        }
    }
    xRowList missing;
    ReadReplyRows(missing, u"40|");
    ASSERT_EQ(missing.Count(), 1u);
    EXPECT_EQ(missing.Row(0).Count(), 0u) << "an empty slot gives an empty row";
}

// The engine's answer with rule rows: the rows in the slots after the
// counter, the request's own slot and the slots in use passed over, named
// with their tokens in the answer; a request whose slot another posting
// took meanwhile gets neither rows nor an answer.
TEST_F(MailboxTest, AnAnswerWithReplyRowsWritesTheRowsAndTheAnswerTogether) {
    DWORD request = PostToMailbox(u"Anna|late|");
    auto held = mailbox::TryHoldSlot(2);
    ASSERT_NE(held, nullptr);
    ReadSlot(request);
    std::u16string answer = AnswerWithReplyRows(request, {u"Hide|", u"Tone|a.wav|"});
    EXPECT_EQ(answer, SlotReference(1) + u"|" + SlotReference(3) + u"|");
    EXPECT_EQ(ReadSlot(request), answer);
    EXPECT_EQ(GetRegistryNum(u"ValueCnt"), 4u);
    xRowList rows;
    ReadReplyRows(rows, answer);
    ASSERT_EQ(rows.Count(), 2u);
    EXPECT_EQ(rows.Row(0).Item(0), u"Hide");
    EXPECT_EQ(rows.Row(1).Item(1), u"a.wav");

    DWORD again = PostToMailbox(u"Anna|again|");
    ReadSlot(again);
    SetRegistryNum(u"ValueCnt", again);
    ASSERT_EQ(PostToMailbox(u"another request"), again);
    EXPECT_EQ(AnswerWithReplyRows(again, {u"Hide|"}), u"");
    EXPECT_EQ(ReadSlot(again), u"another request");
    EXPECT_EQ(GetRegistryNum(u"ValueCnt"), again + 1) << "no row was posted";
}

TEST_F(MailboxTest, PostingFailuresEndTheProgram) {
    platform::FailCall("NamedLock");
    EXPECT_FATAL_ERROR(PostToMailbox(u"x"), "NamedLock failed.", "PostToMailbox");
    platform::FailCall("RegSetValueExW");
    EXPECT_FATAL_ERROR(PostToMailbox(u"x"), "RegSetValueEx failed.", "SetRegistryNum");
    platform::FailCall("RegSetValueExW", 1);
    EXPECT_FATAL_ERROR(PostToMailbox(u"x"), "RegSetValueEx failed.", "SetRegistryStr");
    platform::FailCall("RegistryTransaction::Commit");
    EXPECT_FATAL_ERROR(PostToMailbox(u"x"), "RegSetValueEx failed.", "PostToMailbox");
    // A failed posting leaves neither the counter advanced nor the slot
    // written, and its lock is free again.
    EXPECT_EQ(GetRegistryNum(u"ValueCnt"), 0u);
    EXPECT_EQ(ReadSlot(0), u"");
    EXPECT_EQ(PostToMailbox(u"y"), 0u);
    EXPECT_EQ(ReadSlot(0), u"y");

    // Without a transaction the posting still takes its slot, in two commits.
    platform::FailCall("RegistryTransaction");
    EXPECT_EQ(PostToMailbox(u"z"), 1u);
    EXPECT_EQ(GetRegistryNum(u"ValueCnt"), 2u);
    EXPECT_EQ(ReadSlot(1), u"z");
}

}  // namespace

namespace {

// The slots that senders hold now.
std::vector<DWORD> HeldSlots() {
    std::vector<DWORD> held;
    for (DWORD slot = 0; slot < MAILBOX_SLOTS; ++slot) {
        if (mailbox::TryHoldSlot(slot) == nullptr) held.push_back(slot);
    }
    return held;
}

std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream input(file);
    for (std::string line; std::getline(input, line);) lines.push_back(line);
    return lines;
}

// A sender of "ECHO TEXT" in a program of its own, whose answer is kept in
// the file `output`.
// Whether process `pid` is asleep ("S" in /proc/PID/stat) at two looks 20 ms
// apart: a sender blocked in its send, rather than one on its way there.
bool SleepsTwiceInARow(pid_t pid) {
    auto sleeping = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::size_t close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
    };
    if (!sleeping()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return sleeping();
}

std::unique_ptr<ChildProcess> StartSender(const std::string& text, const std::filesystem::path& output) {
    return std::make_unique<ChildProcess>(quilltest::TestProgramDir() / "mailbox_sender",
                                          std::vector<std::string>{text, output.string()});
}

}  // namespace

// More senders than slots while the engine serves none: the senders beyond
// the request slots wait for one instead of overwriting a request the engine
// has not served, and once the engine goes on every request is served once
// and every sender gets its own answer.
TEST_F(MailboxTest, SendersBeyondTheFreeSlotsWaitAndEveryRequestIsServedOnce) {
    GetMyReply(SendMyMessage(ENGINE_MSG_COMMAND, u"PING"), u"PING");
    ASSERT_EQ(EnginePids().size(), 1u);
    pid_t engine = EnginePids()[0];
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    constexpr int kSenders = 45;
    constexpr DWORD kRequestSlots = MAILBOX_SLOTS - mailbox::REPLY_ROW_RESERVE;
    std::vector<std::unique_ptr<ChildProcess>> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.push_back(StartSender("s" + std::to_string(i), device_.Root() / ("answer" + std::to_string(i))));
    }
    // The race: every request slot held by a sender that waits for the
    // engine, and the other senders still waiting for a slot.
    EXPECT_TRUE(WaitUntil([] { return HeldSlots().size() == kRequestSlots; }))
        << HeldSlots().size() << " slots held";
    for (auto& sender : senders) EXPECT_FALSE(sender->WaitExit(std::chrono::milliseconds(0)).has_value());
    ASSERT_EQ(::kill(engine, SIGCONT), 0);

    for (auto& sender : senders) EXPECT_EQ(sender->WaitExit(std::chrono::seconds(60)), 0);
    std::multiset<std::string> echoed;
    for (const std::string& line : Lines(device_.Root() / "echoed.txt")) echoed.insert(line);
    for (int i = 0; i < kSenders; ++i) {
        std::string text = "s" + std::to_string(i);
        EXPECT_EQ(echoed.count(text), 1u) << text;
        std::vector<std::string> answer = Lines(device_.Root() / ("answer" + std::to_string(i)));
        EXPECT_EQ(answer, std::vector<std::string>{"ECHOED " + text});
    }
    EXPECT_TRUE(HeldSlots().empty()) << "every exchange gave its slot back";
}

// A sender killed while it holds its slot gives it back. Its message still
// reaches the engine, which then finds the next posting in the slot: that
// request is served once, not once more for its own message.
TEST_F(MailboxTest, ASenderKilledWhileHoldingItsSlotGivesItBackAndNoRequestIsServedTwice) {
    GetMyReply(SendMyMessage(ENGINE_MSG_COMMAND, u"PING"), u"PING");
    ASSERT_EQ(EnginePids().size(), 1u);
    pid_t engine = EnginePids()[0];
    ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    DWORD slot = GetRegistryNum(u"ValueCnt");
    auto killed = StartSender("killed", device_.Root() / "killed");
    ASSERT_TRUE(WaitUntil([&] { return HeldSlots() == std::vector<DWORD>{slot}; }));
    // Its message is on its way to the engine once the slot is held and the
    // sender has gone on to send it: it then sleeps, waiting for the
    // stopped engine's answer.
    ASSERT_TRUE(WaitUntil([&] { return ReadSlot(slot) == u"ECHO killed"; }));
    ASSERT_TRUE(WaitUntil([&] { return SleepsTwiceInARow(killed->Pid()); }));
    killed->Kill();
    EXPECT_TRUE(WaitUntil([] { return HeldSlots().empty(); })) << "the dead sender's slot came free";

    SetRegistryNum(u"ValueCnt", slot);
    auto next = StartSender("next", device_.Root() / "next");
    ASSERT_TRUE(WaitUntil([&] { return ReadSlot(slot) == u"ECHO next"; }));
    ASSERT_EQ(::kill(engine, SIGCONT), 0);
    EXPECT_EQ(next->WaitExit(std::chrono::seconds(20)), 0);
    EXPECT_EQ(Lines(device_.Root() / "next"), std::vector<std::string>{"ECHOED next"});
    EXPECT_EQ(Lines(device_.Root() / "echoed.txt"), std::vector<std::string>{"next"});
    // The race happened: two messages named the slot.
    std::string naming = std::to_string(ENGINE_MSG_COMMAND) + " " + std::to_string(slot);
    std::vector<std::string> messages = Lines(device_.Root() / "messages.txt");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), naming), 2) << "the killed sender's message was lost";
}

// With every slot in use and nothing moving, a posting gives up after 10
// seconds; a request leaves the reply rows their slots, which a reply row
// may still take.
TEST_F(MailboxTest, APostingWaitsForAFreeSlotAndGivesUpWhenNothingMoves) {
    constexpr DWORD kRequestSlots = MAILBOX_SLOTS - mailbox::REPLY_ROW_RESERVE;
    std::vector<std::unique_ptr<platform::NamedLock>> holds;
    for (DWORD slot = 0; slot < kRequestSlots; ++slot) holds.push_back(mailbox::TryHoldSlot(slot));
    // Nothing moves: the look for a free slot passes on the test clock.
    platform::TestClock clock(platform::TestClock::Waits::Pass);
    EXPECT_FATAL_ERROR(SendMyMessage(ENGINE_MSG_ALERT, u"one request too many"), "Mailbox full. TimeOut!",
                       "PostToMailbox");
    std::chrono::milliseconds waited{0};
    for (auto length : clock.WaitLengths()) waited += length;
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_LT(waited, std::chrono::seconds(11));
    EXPECT_EQ(PostReplyRow(0, u"Rule|"), kRequestSlots);
    EXPECT_EQ(PostToMailbox(u"plain"), kRequestSlots + 1);

    for (DWORD slot = kRequestSlots; slot < MAILBOX_SLOTS; ++slot) holds.push_back(mailbox::TryHoldSlot(slot));
    EXPECT_FATAL_ERROR(PostReplyRow(0, u"Rule|"), "Mailbox full. TimeOut!", "PostToMailbox");
    // A slot that comes free is taken.
    holds[20].reset();
    EXPECT_EQ(PostToMailbox(u"free again"), 20u);
}
