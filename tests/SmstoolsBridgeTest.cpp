// quillmodem as smstools' eventhandler and beside it: received files in each
// alphabet through the SMS transport and the rules, damaged files, links and
// names that are no UTF-8 left in the spool, a Forward rule's message written
// into the outgoing directory, files that a crash left behind delivered once
// at the next start, handlers killed at every step of a delivery finished
// once, and two bridges on one spool.
#include <unistd.h>

#include <algorithm>

#include "foundation/Settings.h"
#include "platform/base/FailureInjection.h"
#include "tests/ModemFixture.h"

namespace quilltest {
namespace {

constexpr char16_t kNumber[] = u"+3630111";

class SmstoolsBridgeTest : public ModemTest {
protected:
    void SetUp() override {
        ModemTest::SetUp();
        spool_ = Scratch() / "spool";
        for (const char* name : {"incoming", "outgoing", "checked", "sent", "failed"}) {
            std::filesystem::create_directories(spool_ / name);
        }
    }

    std::filesystem::path Received(const std::string& name, const std::string& headers, const std::string& body) {
        std::filesystem::path file = spool_ / "incoming" / name;
        WriteFile(file, "From: 3630111\nFrom_TOA: 91 international, ISDN/telephone\nSent: 26-12-18 16:40:15\n"
                        "Received: 26-12-18 16:40:21\n" + headers + "\n" + body);
        return file;
    }

    ToolResult Event(const std::string& event, const std::filesystem::path& file) {
        return RunQuillmodem({"--smstools", spool_.string(), event, file.string()});
    }

    std::filesystem::path spool_;
};

TEST_F(SmstoolsBridgeTest, ReceivedFilesInEachAlphabetAreDeliveredAndTakenOut) {
    struct Case {
        const char* name;
        const char* headers;
        std::string body;
        const char* text;  // UTF-8
    };
    const Case cases[] = {
        {"GSM1.iso", "Alphabet: ISO\n", "k\xE9s\xFC" "nk \xA4" "5", "k\xC3\xA9s\xC3\xBCnk \xE2\x82\xAC" "5"},
        {"GSM1.gsm", "Alphabet: GSM\n", std::string("\x00" "home\x1B\x65", 7), "@home\xE2\x82\xAC"},
        {"GSM1.ucs", "Alphabet: UCS2\n", std::string("\x01\x51\x00 \x04\x1F", 6), "\xC5\x91 \xD0\x9F"},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) {
        std::filesystem::path file = Received(c.name, c.headers, c.body);
        ToolResult result = Event("RECEIVED", file);
        EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_NE(result.out.find("delivered SMS from +3630111"), std::string::npos) << result.out;
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        texts.push_back(c.text);
    }
    EXPECT_EQ(TextsIn("SMS/Inbox"), texts);
    // smsd's other events are none of ours: the file stays.
    std::filesystem::path sent = Received("GSM1.sent", "", "x");
    EXPECT_EQ(Event("SENT", sent).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(sent));
    EXPECT_EQ(TextsIn("SMS/Inbox").size(), 3u);
}

TEST_F(SmstoolsBridgeTest, BadFilesAreLoggedAndLeftInTheSpool) {
    struct Case {
        const char* name;
        std::string content;
        const char* error;
    };
    const Case cases[] = {
        {"GSM1.nofrom", "Sent: 26-12-18 16:40:15\n\nhello", "the file has no \"From:\" header"},
        {"GSM1.header", "From: +3630111\nAlphabet UCS2\n\nhello", "has no name"},
        {"GSM1.alphabet", "From: +3630111\nAlphabet: GSM\n\nbad \xFF", "the body is not GSM text"},
        {"GSM1.empty", "From: \n\nhello", "the number is empty"},
        {"GSM1.huge", "From: +3630111\n\n" + std::string(100 * 1024, 'x'), "the text is longer than"},
    };
    for (const Case& c : cases) {
        std::filesystem::path file = spool_ / "incoming" / c.name;
        WriteFile(file, c.content);
        ToolResult result = Event("RECEIVED", file);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(file.string()), std::string::npos) << result.err;
        EXPECT_EQ(FileText(file), c.content) << c.name;
    }
    EXPECT_TRUE(TextsIn("SMS/Inbox").empty());
}

TEST_F(SmstoolsBridgeTest, ForwardRuleLeavesAsAnOutgoingFile) {
    WriteRules({{{u"Forward", u"", u"", kNumber, u"AND", u"", u"+3630999", u"Original message"}, 1}});
    Control(u"CACHE_REFRESH");
    ToolResult result = Event("RECEIVED", Received("GSM1.fwd", "", "meet me at 5"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::filesystem::path> outgoing = FilesIn(spool_ / "outgoing");
    ASSERT_EQ(outgoing.size(), 1u);
    EXPECT_EQ(FileText(outgoing[0]), "To: 3630999\n\nmeet me at 5");
    EXPECT_TRUE(outgoing[0].filename().string().starts_with("quillmodem-"));
    // No temporary file is left beside the spool's directories.
    EXPECT_TRUE(FilesIn(spool_).empty());
    // It left as the phone's own transport sends: out of the Outbox into Sent Items.
    EXPECT_TRUE(TextsIn("SMS/Outbox").empty());
    EXPECT_EQ(TextsIn("SMS/Sent Items"), std::vector<std::string>{"meet me at 5"});
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"meet me at 5"});
    EXPECT_NE(result.out.find("sent SMS to +3630999"), std::string::npos) << result.out;
}

TEST_F(SmstoolsBridgeTest, FilesLeftInIncomingAreDeliveredOnceAtTheNextStart) {
    // Delivered but kept in incoming, as a crash before the removal leaves it.
    std::filesystem::path delivered = Received("GSM1.first", "", "first");
    ASSERT_EQ(RunQuillmodem({"--smstools", spool_.string(), "--keep", "RECEIVED", delivered.string()}).exitCode, 0);
    ASSERT_TRUE(std::filesystem::exists(delivered));
    std::filesystem::path missed = Received("GSM1.second", "Sent: 26-12-18 16:41:00\n", "second");

    ChildProcess& bridge = StartQuillmodem({"--smstools", spool_.string()});
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(spool_ / "incoming").empty(); }));
    // While it runs, what the messaging application sends is written for smsd.
    EXPECT_TRUE(WaitUntil([&] { return ModemLog().find("running") != std::string::npos; }));
    EXPECT_EQ(PhoneObject({"send", "--to", "+3630222", "--text", "on my way"})["queued"], "quillmodem --smstools");
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(spool_ / "outgoing").size() == 1; })) << ModemLog();
    EXPECT_EQ(FileText(FilesIn(spool_ / "outgoing")[0]), "To: 3630222\n\non my way");
    EXPECT_EQ(StopQuillmodem(bridge), 0);
    EXPECT_EQ(TextsIn("SMS/Inbox"), (std::vector<std::string>{"first", "second"}));
    EXPECT_NE(ModemLog().find("already delivered: SMS from +3630111 (5 characters) of " + delivered.string()),
              std::string::npos)
        << ModemLog();
}

// The running bridge sleeps until its spool or the Outbox changes: over an
// idle stretch it does not wake, and a message sent then still leaves at once.
TEST_F(SmstoolsBridgeTest, TheRunningBridgeSleepsUntilTheOutboxChanges) {
    if (kSanitizerWakesEveryProcess) GTEST_SKIP() << "the sanitizer's own thread wakes every process";
    ChildProcess& bridge = StartQuillmodem({"--smstools", spool_.string()});
    ASSERT_TRUE(WaitUntil([&] { return ModemLog().find("running") != std::string::npos; }));
    ASSERT_TRUE(WaitUntil([&] { return StillFor(bridge.Pid(), std::chrono::milliseconds(300)); }));
    EXPECT_TRUE(StillFor(bridge.Pid(), std::chrono::milliseconds(2500)));
    EXPECT_EQ(PhoneObject({"send", "--to", "+3630222", "--text", "on my way"})["queued"], "quillmodem --smstools");
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(spool_ / "outgoing").size() == 1; })) << ModemLog();
    EXPECT_EQ(StopQuillmodem(bridge), 0);
}

// The points of a delivery where a kill leaves work half done: the store
// holds the message but the ledger does not know; the ledger knows, no rule
// has run; the rules ran (and one took the message over), the transport has
// not removed it nor sent the reply; the reply is claimed, not sent; the
// reply is sent, not moved into Sent Items.
const char* const kKillPoints[] = {"ReceiveSms:delivered", "ReceiveSms:stored", "ReceiveSms:ruled",
                                   "SendSubmittedMessages:claimed", "SendSubmittedMessages:recorded"};

TEST_F(SmstoolsBridgeTest, HandlersKilledAtEveryStepAreFinishedOnceByTheRunningBridge) {
    SetRegistryNum(u"ReplyInterval", 0);
    WriteRules({{{u"Reply", u"", u"", kNumber, u"AND", u"", u"got it", u"0"}, 1},
                {{u"Store", u"", u"", kNumber, u"AND", u"", u"SMS/Filed", u"Immediately after receive"}, 1}});
    Control(u"CACHE_REFRESH");
    constexpr int kMessages = 20;
    std::vector<std::string> texts;
    for (int i = 0; i < kMessages; ++i) {
        texts.push_back("message " + std::to_string(100 + i));
        std::filesystem::path file = Received("GSM1.k" + std::to_string(i), "", texts.back());
        const char* point = kKillPoints[i % std::size(kKillPoints)];
        ToolResult killed = RunQuillmodem({"--smstools", spool_.string(), "RECEIVED", file.string()},
                                          {"QUILLMOOR_FAIL=" + platform::FailureSpec(point)});
        // The kill landed where it was armed, nowhere else.
        ASSERT_EQ(killed.exitCode, -SIGKILL) << point << ": " << killed.out << killed.err;
        ASSERT_TRUE(std::filesystem::exists(file)) << point;
    }
    ChildProcess& bridge = StartQuillmodem({"--smstools", spool_.string(), "--poll", "0.05"});
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(spool_ / "incoming").empty(); }, std::chrono::seconds(60)))
        << ModemLog();
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Outbox").empty(); }, std::chrono::seconds(30))) << ModemLog();
    EXPECT_EQ(StopQuillmodem(bridge), 0);

    // Each message stored once, where its Store rule put it.
    std::vector<std::string> filed = TextsIn("SMS/Filed");
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(filed, texts);
    EXPECT_TRUE(TextsIn("SMS/Inbox").empty());
    // Each reply written once for smsd, and each in Sent Items once.
    std::vector<std::filesystem::path> outgoing = FilesIn(spool_ / "outgoing");
    EXPECT_EQ(outgoing.size(), static_cast<std::size_t>(kMessages)) << ModemLog();
    for (const auto& file : outgoing) EXPECT_EQ(FileText(file), "To: 3630111\n\ngot it");
    EXPECT_EQ(TextsIn("SMS/Sent Items"), std::vector<std::string>(kMessages, "got it"));
    EXPECT_EQ(ModemLog().find("not delivered"), std::string::npos) << ModemLog();
}

TEST_F(SmstoolsBridgeTest, FileThatAnotherQuillmodemTookIsNoError) {
    constexpr int kFiles = 30;
    for (int i = 0; i < kFiles; ++i) Received("GSM1.b" + std::to_string(i), "", "both " + std::to_string(i));
    ChildProcess& first = StartQuillmodem({"--smstools", spool_.string(), "--poll", "0.05"});
    ChildProcess& second = StartQuillmodem({"--smstools", spool_.string(), "--poll", "0.05"});
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(spool_ / "incoming").empty(); }, std::chrono::seconds(60)));
    // smsd's own handler comes last for a file that a bridge took first:
    // the race that two bridges also run into, made to happen.
    ToolResult late = Event("RECEIVED", spool_ / "incoming" / "GSM1.b0");
    EXPECT_TRUE(WaitUntil([&] { return ModemLog().find("running") != ModemLog().rfind("running"); }));
    EXPECT_EQ(StopQuillmodem(first), 0);
    EXPECT_EQ(StopQuillmodem(second), 0);
    EXPECT_EQ(late.exitCode, 0) << late.err;
    EXPECT_EQ(late.err, "");
    EXPECT_NE(late.out.find("is gone, delivered by another quillmodem"), std::string::npos) << late.out;
    EXPECT_EQ(TextsIn("SMS/Inbox").size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(ModemLog().find("not delivered"), std::string::npos) << ModemLog();
}

TEST_F(SmstoolsBridgeTest, LinksAndNamesThatAreNoUtf8AreLeftAsBadFiles) {
    std::filesystem::path secret = Scratch() / "secret";
    WriteFile(secret, "From: 3630111\n\nthe content of a file outside the spool");
    std::filesystem::path link = spool_ / "incoming" / "GSM1.link";
    std::filesystem::create_symlink(secret, link);
    std::filesystem::path odd = Received("GSM1.\xFF\xFE", "", "odd name");
    struct Case {
        std::filesystem::path file;
        const char* error;
    };
    const Case cases[] = {{link, "the file is a symbolic link"}, {odd, "the file name is not UTF-8 text"}};
    for (const Case& c : cases) {
        ToolResult result = Event("RECEIVED", c.file);
        EXPECT_EQ(result.exitCode, 1) << c.error << ": " << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("quillphone"), std::string::npos) << result.err;
    }
    EXPECT_NE(Event("RECEIVED", odd).err.find("GSM1.\\xFF\\xFE"), std::string::npos);
    // The running bridge leaves them too, and tells of each once.
    ChildProcess& bridge = StartQuillmodem({"--smstools", spool_.string(), "--poll", "0.05"});
    EXPECT_TRUE(WaitUntil([&] { return ModemLog().find("running") != std::string::npos; })) << ModemLog();
    EXPECT_EQ(StopQuillmodem(bridge), 0);
    EXPECT_NE(ModemLog().find(link.string() + ": the file is a symbolic link"), std::string::npos) << ModemLog();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::exists(odd));
    EXPECT_TRUE(TextsIn("SMS/Inbox").empty());
}

TEST_F(SmstoolsBridgeTest, QuillmodemSignsItsOwnMessagesAndListsEveryExitCode) {
    // The store's refusal is told by the shared transport code.
    ToolResult refused = RunQuillmodem({"--smstools", spool_.string(), "RECEIVED",
                                        Received("GSM1.refused", "", "hello").string()},
                                       {"QUILLMOOR_FAIL=" + platform::FailureSpec("IMAPIFolder::CreateMessage")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("quillmodem: the message cannot be delivered into the inbox"), std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("quillphone"), std::string::npos) << refused.err;
    ToolResult help = RunQuillmodem({"--help"});
    EXPECT_NE(help.out.find(", 3 a rule client ended"), std::string::npos) << help.out;
}

TEST_F(SmstoolsBridgeTest, MissingSpoolEndsWithAClearMessage) {
    ToolResult result = RunQuillmodem({"--smstools", (Scratch() / "nothing").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("no smstools spool at"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace quilltest
