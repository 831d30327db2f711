// quillmodem as gammu-smsd's RunOnReceive program: the real gammu-smsd with
// its dummy phone (a directory standing in for the phone) delivers a single
// and a multipart message, and a Reply rule's answer leaves through
// gammu-smsd-inject into gammu-smsd's outbox; recorded environments of a
// single and a multipart message stand in where gammu-smsd is missing.
#include <signal.h>

#include <iostream>

#include "foundation/Settings.h"
#include "platform/base/FailureInjection.h"
#include "tests/ModemFixture.h"

namespace quilltest {
namespace {

// The same sender appears as plain "+3630111" in the messages and environments below; the rules
// match on this UTF-16 spelling, so change them together.
constexpr char16_t kNumber[] = u"+3630111";

// The shell's own lookup answers: `command -v` exits with 0 when the name is found on PATH. The
// name goes in unquoted, so pass a plain program name.
bool HasProgram(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Builds a private gammu-smsd installation under the scratch directory. One configuration file
// ties it together: gammu fills the phone through it, gammu-smsd reads it, and quillmodem gets it
// as --gammu-config, so they share the same inbox and outbox.
class GammuBridgeTest : public ModemTest {
protected:
    void SetUp() override {
        // Must come first: the base class sets the directory that Scratch() returns.
        ModemTest::SetUp();
        gammu_ = Scratch() / "gammu";
        for (const char* name : {"phone", "inbox", "outbox", "sent", "error"}) {
            std::filesystem::create_directories(gammu_ / name);
        }
        config_ = gammu_ / "smsdrc";
        std::string runOnReceive = ShellWords({QuillmodemPath().string(), "--gammu", "--gammu-config", config_.string()});
        // gammu-smsd puts the four message paths straight in front of its file names, so each
        // needs its trailing slash.
        WriteFile(config_, "[gammu]\ndevice = " + (gammu_ / "phone").string() +
                               "\nmodel = dummy\nconnection = none\n"
                               "[smsd]\nservice = files\n"
                               "inboxpath = " + (gammu_ / "inbox").string() + "/\n"
                               "outboxpath = " + (gammu_ / "outbox").string() + "/\n"
                               "sentsmspath = " + (gammu_ / "sent").string() + "/\n"
                               "errorsmspath = " + (gammu_ / "error").string() + "/\n"
                               "RunOnReceive = " + runOnReceive + "\n"
                               "logfile = " + (gammu_ / "smsd.log").string() + "\n"
                               "ReceiveFrequency = 1\nCommTimeout = 1\nStatusFrequency = 0\n");
    }

    // Puts a message into the dummy phone's inbox, as the network would.
    void PhoneReceives(const std::string& text, const std::string& length = "") {
        std::vector<std::string> arguments{"-c", config_.string(), "savesms", "TEXT", "-folder", "1",
                                           "-sender", "+3630111"};
        // Without -len, gammu does not split a text that is too long for one SMS into linked
        // parts.
        if (!length.empty()) arguments.insert(arguments.end(), {"-len", length});
        arguments.insert(arguments.end(), {"-text", text});
        ToolResult saved = RunTool("gammu", arguments, Scratch());
        ASSERT_EQ(saved.exitCode, 0) << saved.out << saved.err;
    }

    // The outgoing messages gammu-smsd holds (queued or sent), as its files.
    std::string OutgoingFiles() {
        std::string all;
        // Outbox is read before sent on purpose: a file that gammu-smsd moves between the two
        // listings is then still met in sent, where the reverse order could miss it.
        for (const char* name : {"outbox", "sent"}) {
            for (const auto& file : FilesIn(gammu_ / name)) all += file.filename().string() + "\n" + FileText(file);
        }
        return all;
    }

    std::filesystem::path gammu_;
    std::filesystem::path config_;
};

TEST_F(GammuBridgeTest, RealGammuSmsdDeliversAndReplyLeavesThroughInject) {
    if (!HasProgram("gammu-smsd") || !HasProgram("gammu")) GTEST_SKIP() << "gammu-smsd is not installed";
    std::cout << "gammu-smsd with its dummy phone driver runs this test\n";
    // Only "meet me at 5" contains "meet"; the long text does not, so exactly one reply is
    // expected in Sent Items below.
    WriteRules({{{u"Reply", u"", u"", kNumber, u"AND", u"meet", u"I am driving", u"0"}, 1}});
    Control(u"CACHE_REFRESH");
    const std::string longText = [] {
        std::string text;
        for (int i = 0; i < 16; ++i) text += "a long message ";
        return text;
    }();
    PhoneReceives("meet me at 5");
    // Sixteen times 15 characters make 240, more than the 160 of a single SMS, so this one travels
    // in parts and must come out as one message.
    PhoneReceives(longText, std::to_string(longText.size()));

    // With exec the shell becomes gammu-smsd, so the SIGTERM at the end reaches the daemon and not
    // a shell around it.
    ChildProcess smsd("/bin/sh", {"-c", "exec gammu-smsd -c " + ShellWords({config_.string()}) + " >'" +
                                            (gammu_ / "smsd.out").string() + "' 2>&1"});
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Inbox").size() == 2; }, std::chrono::seconds(15)))
        << FileText(gammu_ / "smsd.log");
    std::vector<std::string> inbox = TextsIn("SMS/Inbox");
    // Sorted because the order of arrival is not under test; "a long..." then comes before
    // "meet...".
    std::sort(inbox.begin(), inbox.end());
    EXPECT_EQ(inbox, (std::vector<std::string>{longText, "meet me at 5"}));
    // The reply went into gammu-smsd's outbox (and, through the dummy phone, maybe out already).
    EXPECT_TRUE(WaitUntil([&] { return OutgoingFiles().find("; I am driving") != std::string::npos; }))
        << OutgoingFiles();
    EXPECT_NE(OutgoingFiles().find("Number = \"+3630111\""), std::string::npos);
    EXPECT_EQ(TextsIn("SMS/Sent Items"), std::vector<std::string>{"I am driving"});
    ::kill(smsd.Pid(), SIGTERM);
    // Only that the daemon ends within ten seconds is checked, not its exit code.
    EXPECT_TRUE(smsd.WaitExit(std::chrono::seconds(10)));
}

// What gammu-smsd 1.42 set for RunOnReceive, recorded from its dummy phone.
TEST_F(GammuBridgeTest, RecordedEnvironmentsOfSingleAndMultipartMessages) {
    std::cout << "recorded gammu-smsd environments run this test\n";
    // The cut falls inside a word, "mess" and "age", so parts joined with a space or in the wrong
    // order would fail the comparison.
    const std::string first = "a long message a long message a long message a long message a long message a long "
                              "message a long message a long message a long message a long message a long mess";
    const std::string second = "age a long message a long message ";
    struct Case {
        EnvironmentSettings environment;
        std::string text;
    };
    // A single message has its text only in SMS_1_TEXT, with DECODED_PARTS=0. The multipart one
    // has it twice: cut up in SMS_1_TEXT and SMS_2_TEXT, and whole in DECODED_1_TEXT.
    const Case cases[] = {
        {{"SMS_1_CLASS=-1", "SMS_MESSAGES=1", "SMS_1_NUMBER=+3630111", "SMS_1_REFERENCE=0",
          "SMS_1_TEXT=hello there", "DECODED_PARTS=0"},
         "hello there"},
        {{"SMS_1_CLASS=-1", "SMS_2_CLASS=-1", "SMS_MESSAGES=2", "SMS_1_NUMBER=+3630111", "SMS_2_NUMBER=+3630111",
          "SMS_1_REFERENCE=0", "SMS_2_REFERENCE=0", "SMS_1_TEXT=" + first, "SMS_2_TEXT=" + second,
          "DECODED_1_TEXT=" + first + second, "DECODED_PARTS=1"},
         first + second},
    };
    for (const Case& c : cases) {
        // Both cases pass the same file name and both must be delivered, so the name alone may not
        // mark a message as a repeat. No such file is written here; the text comes from the
        // environment.
        ToolResult result = RunQuillmodem({"--gammu", "IN20261218_165328_00_+3630111_00.txt"}, c.environment);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    EXPECT_EQ(TextsIn("SMS/Inbox"), (std::vector<std::string>{"hello there", first + second}));
    // gammu-smsd runs the program once a message; a second run of the same
    // message (same file name, so same time) is recognised.
    ToolResult again = RunQuillmodem({"--gammu", "IN20261218_165328_00_+3630111_00.txt"}, cases[0].environment);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.out.find("already delivered"), std::string::npos) << again.out;
    EXPECT_EQ(TextsIn("SMS/Inbox").size(), 2u);
    // A broken environment is logged and fails, so gammu-smsd's log shows it.
    ToolResult broken = RunQuillmodem({"--gammu"}, {"SMS_MESSAGES=1", "SMS_1_TEXT=no number"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("SMS_1_NUMBER is missing"), std::string::npos) << broken.err;
}

TEST_F(GammuBridgeTest, RunningBridgeInjectsWhatQuillphoneSends) {
    if (!HasProgram("gammu-smsd-inject")) GTEST_SKIP() << "gammu-smsd is not installed";
    ChildProcess& bridge = StartQuillmodem({"--gammu", "--gammu-config", config_.string(), "--poll", "0.05"});
    // The send below must name the bridge as the one its message is queued for, so the bridge has
    // to be up before it.
    EXPECT_TRUE(WaitUntil([&] { return ModemLog().find("running") != std::string::npos; })) << ModemLog();
    EXPECT_EQ(PhoneObject({"send", "--to", "+3630222", "--text", "on my way"})["queued"], "quillmodem --gammu");
    EXPECT_TRUE(WaitUntil([&] { return OutgoingFiles().find("; on my way") != std::string::npos; })) << ModemLog();
    EXPECT_NE(OutgoingFiles().find("Number = \"+3630222\""), std::string::npos);
    // Waited for separately, as the outbox file can be there before the message reaches Sent
    // Items. No gammu-smsd runs in this test, so that file stays where it was put.
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent Items") == std::vector<std::string>{"on my way"}; }));
    EXPECT_EQ(StopQuillmodem(bridge), 0);
}

TEST_F(GammuBridgeTest, RunsThatDiedAreFinishedOnceByTheRunningBridge) {
    if (!HasProgram("gammu-smsd-inject")) GTEST_SKIP() << "gammu-smsd is not installed";
    // Thirteen messages from one number must draw thirteen replies, so no interval may hold any
    // back.
    SetRegistryNum(u"ReplyInterval", 0);
    WriteRules({{{u"Reply", u"", u"", kNumber, u"AND", u"", u"got it", u"0"}, 1},
                {{u"Store", u"", u"", kNumber, u"AND", u"", u"SMS/Filed", u"Immediately after receive"}, 1}});
    Control(u"CACHE_REFRESH");
    // Where a RunOnReceive run is killed: before it began, then at each step of a delivery.
    const std::vector<std::string> points{"", "ReceiveSms:delivered", "ReceiveSms:stored", "ReceiveSms:ruled",
                                          "SendSubmittedMessages:claimed", "SendSubmittedMessages:recorded"};
    constexpr int kMessages = 12;
    std::vector<std::string> texts;
    // Used as the files' modification time, so that they look left behind and not just written.
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    for (int i = 0; i <= kMessages; ++i) {
        char stamp[48];
        // The counter fills the seconds of the file name, which gives each message its own name:
        // message 12 becomes IN20261218_165312_00_+3630111_.
        std::snprintf(stamp, sizeof stamp, "IN20261218_1653%02d_00_+3630111_", i);
        // Starting at 100 keeps three digits, so each text has 11 characters and sorting by text
        // is sorting by number.
        std::string text = "message " + std::to_string(100 + i);
        std::vector<std::string> names;
        EnvironmentSettings environment{"SMS_1_NUMBER=+3630111"};
        // Every third one in two parts, as gammu-smsd keeps a long message.
        if (i % 3 == 0) {
            // "message 100" becomes "messa" and "ge 100".
            std::string first = text.substr(0, 5);
            std::string second = text.substr(5);
            for (const auto& [part, partText] : {std::pair{"00", first}, std::pair{"01", second}}) {
                names.push_back(std::string(stamp) + part + ".txt");
                WriteFile(gammu_ / "inbox" / names.back(), partText);
            }
            environment.insert(environment.end(), {"SMS_MESSAGES=2", "SMS_2_NUMBER=+3630111", "SMS_1_TEXT=" + first,
                                                   "SMS_2_TEXT=" + second, "DECODED_PARTS=1",
                                                   "DECODED_1_TEXT=" + text});
        } else {
            names.push_back(std::string(stamp) + "00.txt");
            WriteFile(gammu_ / "inbox" / names.back(), text);
            environment.insert(environment.end(), {"SMS_MESSAGES=1", "SMS_1_TEXT=" + text, "DECODED_PARTS=0"});
        }
        for (const std::string& name : names) std::filesystem::last_write_time(gammu_ / "inbox" / name, old);
        texts.push_back(text);
        // The last one's run ends well: the running bridge passes it over.
        const std::string point = i == kMessages ? "none" : points[i % points.size()];
        // No run at all for this message: the bridge has only the files in the inbox to learn of
        // it.
        if (point.empty()) continue;
        if (point != "none") environment.push_back("QUILLMOOR_FAIL=" + platform::FailureSpec(point));
        std::vector<std::string> arguments{"--gammu", "--gammu-config", config_.string()};
        arguments.insert(arguments.end(), names.begin(), names.end());
        ToolResult run = RunQuillmodem(arguments, environment);
        // A killed run shows as the negative signal number. This also proves that the failure
        // point was reached; a run that passed it by would exit with 0 and leave nothing to
        // finish.
        ASSERT_EQ(run.exitCode, point == "none" ? 0 : -SIGKILL) << point << ": " << run.out << run.err;
    }
    std::sort(texts.begin(), texts.end());
    ChildProcess& bridge = StartQuillmodem({"--gammu", "--gammu-config", config_.string(), "--poll", "0.05"});
    // The comparison is >= so that a message filed twice also ends the wait and is then reported
    // by the exact check below.
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Filed").size() >= texts.size() && TextsIn("SMS/Outbox").empty(); },
                          std::chrono::seconds(60)))
        << ModemLog();
    // Stopped before the counting, so the bridge adds nothing while the folders are compared.
    EXPECT_EQ(StopQuillmodem(bridge), 0);
    std::vector<std::string> filed = TextsIn("SMS/Filed");
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(filed, texts);
    EXPECT_TRUE(TextsIn("SMS/Inbox").empty());
    // Nothing takes files out of this outbox here, so their number is the number of injections: a
    // reply sent twice after a kill would show as a fourteenth file.
    EXPECT_EQ(FilesIn(gammu_ / "outbox").size(), texts.size()) << OutgoingFiles();
    EXPECT_EQ(TextsIn("SMS/Sent Items"), std::vector<std::string>(texts.size(), "got it"));
    EXPECT_EQ(ModemLog().find("not delivered"), std::string::npos) << ModemLog();
    // ModemLog() holds only what the started bridge wrote, not the earlier runs' output. The text
    // looked for is that of message 12, "message 112"; if kMessages or the wording changes, this
    // must follow, or the check passes without testing anything.
    EXPECT_EQ(ModemLog().find("already delivered: SMS from +3630111 (11 characters) of " +
                              (gammu_ / "inbox" / "IN20261218_165312_00_+3630111_00.txt").string()),
              std::string::npos)
        << "a finished message is passed over without a word";
}

TEST_F(GammuBridgeTest, WithoutGammuSmsdInjectItEndsWithAClearMessage) {
    // PATH is replaced by a directory without programs, so the lookup fails even where gammu is
    // installed and the test needs no skip.
    ToolResult result = RunQuillmodem({"--gammu"}, {"PATH=" + Scratch().string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("gammu-smsd-inject is not found"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace quilltest
