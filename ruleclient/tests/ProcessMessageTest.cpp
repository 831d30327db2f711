// The rule client on delivered messages: which rules' actions it carries out,
// where the message ends up, what it sends, plays and shows, and what it
// reports to the transport.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "foundation/PendingRequests.h"
#include "foundation/Row.h"
#include "platform/base/Clock.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/Device.h"
#include "platform/device/FileSystem.h"
#include "platform/device/NamedLock.h"
#include "platform/device/ScheduleDatabase.h"
#include "platform/device/SqliteDatabase.h"
#include "platform/base/Utf.h"
#include "ruleclient/IncomingMessageTexts.h"
#include "ruleclient/tests/RuleClientTest.h"
#include "testsupport/CaseName.h"
#include "testsupport/ChildProcess.h"

namespace quilltest {
namespace {

// Delivers messages into a test mailbox, sets the rule rows the engine answers with, runs the rule
// client on each message and reads back folders, sounds, alerts, the Outbox and what the engine
// was sent. ScenarioTest covers combinations of rules from one table; the tests after it look at
// contents, times, threads and injected failures. Rules stay in force until the next SetRules, and
// a failure is armed shortly before the Process call it has to hit. Nothing here removes a
// delivered message, so it is counted in the Inbox beside any copy of it.
constexpr char16_t kSender[] = u"Anna <+3630111>";
// The record of the sound expected when a message is stored and no Tone rule names another.
// Backslashes are escaped once for JSON and once for C++, so four in the source stand for one in
// the path.
constexpr char kDefaultSound[] = "{\"file\": \"\\\\Windows\\\\Notify.wav\", \"flags\": 1}";

// One row of the table: the rules in the order the engine returns them, and the state expected
// afterwards. A folder with count 0 must hold no message and a folder not listed is not checked,
// whereas `sounds` and `outbox` are compared whole, so anything extra fails the test.
struct Scenario {
    const char* name;
    std::vector<std::u16string> rules;
    MRCHANDLED handled;
    // Messages per folder path after the call (the delivered one included).
    std::vector<std::pair<std::u16string, std::size_t>> folders;
    std::vector<std::string> sounds;
    // True expects exactly one alert, with the sender and text as delivered; false expects none.
    bool alert;
    // Texts of the messages in the Outbox (replies and forwards), in order.
    std::vector<std::u16string> outbox;
};

// GoogleTest finds this by argument-dependent lookup and shows a failing row by its name;
// otherwise it would print the bytes of the struct.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class ScenarioTest : public RuleClientTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(ScenarioTest, EndsWhereTheRulesSay) {
    const Scenario& scenario = GetParam();
    engine_.SetRules(scenario.rules);
    phone::EntryId delivered = Deliver(kSender, u"meet me at 5");
    ULONG event = 0;
    MRCHANDLED handled = Process(delivered, &event);

    EXPECT_EQ(handled, scenario.handled);
    // The deletion event goes with MRC_HANDLED_DONTCONTINUE only; in the other rows it has to stay
    // 0.
    EXPECT_EQ(event, scenario.handled == MRC_HANDLED_DONTCONTINUE ? fnevObjectDeleted : 0u);
    for (const auto& [path, count] : scenario.folders) {
        EXPECT_EQ(Messages(path).size(), count) << platform::ToUtf8(path);
    }
    EXPECT_EQ(Sounds(), scenario.sounds);
    if (scenario.alert) {
        EXPECT_EQ(engine_.Alerts(), std::vector<std::u16string>{AlertText(kSender, u"meet me at 5")});
    } else {
        EXPECT_TRUE(engine_.Alerts().empty());
    }
    std::vector<std::u16string> outbox;
    for (const StoredMessage& message : Messages(u"SMS/Outbox")) {
        outbox.push_back(message.subject);
        EXPECT_EQ(message.messageClass, u"IPM.SMStext");
        // Masking with both flags and comparing with both demands that both are set; a test for
        // non-zero would accept either one.
        EXPECT_EQ(message.flags & (MSGFLAG_UNSENT | MSGFLAG_SUBMIT), MSGFLAG_UNSENT | MSGFLAG_SUBMIT);
        EXPECT_EQ(message.recipients.size(), 1u);
    }
    EXPECT_EQ(outbox, scenario.outbox);
}

// A rule row is the action followed by its arguments, separated by "|". The Inbox counts include
// the delivered message: 2 in ToneAlone is that message and its copy, while 1 in StoreImmediately
// is that message alone, the copy being in SMS/Family/Anna. A Whitelist row lifts a Blacklist row
// whether it comes before or after it. Replies and forwards alone leave the message not handled.
// In ForwardMethods five rules give four texts, because the unknown method sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, ScenarioTest,
    ::testing::Values(
        Scenario{"NoRule", {}, MRC_NOT_HANDLED, {{u"SMS/Inbox", 1}}, {}, false, {}},
        // A Store rule naming no folder below a store's top stores nothing.
        Scenario{"StoreWithoutAFolder",
                 {u"Store||Immediately after receive|", u"Store|SMS|Immediately after receive|"}, MRC_NOT_HANDLED,
                 {{u"SMS/Inbox", 1}, {u"SMS", 0}}, {}, false, {}},
        Scenario{"BlacklistAlone", {u"Blacklist|||"}, MRC_HANDLED_DONTCONTINUE, {{u"SMS/Inbox", 1}}, {}, false, {}},
        Scenario{"BlacklistThenWhitelist",
                 {u"Blacklist|||", u"Whitelist|||"}, MRC_NOT_HANDLED, {{u"SMS/Inbox", 1}}, {}, false, {}},
        Scenario{"WhitelistThenBlacklist",
                 {u"Whitelist|||", u"Blacklist|||"}, MRC_NOT_HANDLED, {{u"SMS/Inbox", 1}}, {}, false, {}},
        Scenario{"BlacklistSuppressesEveryAction",
                 {u"Blacklist|||", u"Reply|busy|0|", u"Store|SMS/Family|Immediately after receive|"},
                 MRC_HANDLED_DONTCONTINUE, {{u"SMS/Inbox", 1}, {u"SMS/Family", 0}}, {}, false, {}},
        Scenario{"ToneAlone",
                 {u"Tone|\\Windows\\Ring.wav|Play once|"}, MRC_HANDLED_DONTCONTINUE, {{u"SMS/Inbox", 2}},
                 {"{\"file\": \"\\\\Windows\\\\Ring.wav\", \"flags\": 131073}"}, true, {}},
        Scenario{"ToneRepeatedIsLeftToTheEngine",
                 {u"Tone|\\Windows\\Ring.wav|Repat 5 times|"}, MRC_HANDLED_DONTCONTINUE, {{u"SMS/Inbox", 2}}, {},
                 true, {}},
        Scenario{"StoreImmediately",
                 {u"Store|SMS/Family/Anna|Immediately after receive|"}, MRC_HANDLED_DONTCONTINUE,
                 {{u"SMS/Inbox", 1}, {u"SMS/Family/Anna", 1}}, {kDefaultSound}, true, {}},
        Scenario{"StoreAfterReadWaits",
                 {u"Store|SMS/Family|Move after read|"}, MRC_NOT_HANDLED, {{u"SMS/Inbox", 1}, {u"SMS/Family", 0}},
                 {}, false, {}},
        // One immediate Store takes the message over, whatever Store rows follow.
        Scenario{"ImmediateStoreThenStoreAfterRead",
                 {u"Store|SMS/A|Immediately after receive|", u"Store|SMS/B|Move after read|"},
                 MRC_HANDLED_DONTCONTINUE, {{u"SMS/Inbox", 1}, {u"SMS/A", 1}, {u"SMS/B", 0}}, {kDefaultSound}, true,
                 {}},
        Scenario{"StoreAfterReadThenImmediateStore",
                 {u"Store|SMS/B|Move after read|", u"Store|SMS/A|Immediately after receive|"},
                 MRC_HANDLED_DONTCONTINUE, {{u"SMS/Inbox", 1}, {u"SMS/A", 1}, {u"SMS/B", 0}}, {kDefaultSound}, true,
                 {}},
        Scenario{"HideWithTone",
                 {u"Hide|||", u"Tone|\\Windows\\Ring.wav|Play once|"}, MRC_HANDLED_DONTCONTINUE,
                 {{u"SMS/Inbox", 1}, {u"Hided/SMS/Inbox", 1}},
                 {"{\"file\": \"\\\\Windows\\\\Ring.wav\", \"flags\": 131073}"}, false, {}},
        Scenario{"ReplyGoesToTheNumberInBrackets",
                 {u"Reply|I am driving|0|"}, MRC_NOT_HANDLED, {{u"SMS/Inbox", 1}}, {}, false, {u"I am driving"}},
        Scenario{"ReplyWithoutANumberDelayLeavesAtOnce",
                 {u"Reply|now|soon|"}, MRC_NOT_HANDLED, {{u"SMS/Inbox", 1}}, {}, false, {u"now"}},
        Scenario{"ReplyWithDelayLeavesLater",
                 {u"Reply|I am driving|30|"}, MRC_NOT_HANDLED, {{u"SMS/Inbox", 1}}, {}, false, {}},
        Scenario{"ForwardMethods",
                 {u"Forward|+361|Custom text|on my way|", u"Forward|+362|Original message|",
                  u"Forward|+363|Sender information|", u"Forward|+364|Original and Sender info|",
                  u"Forward|+365|Unknown method|x|"},
                 MRC_NOT_HANDLED, {{u"SMS/Inbox", 1}}, {}, false,
                 {u"on my way", u"meet me at 5", kSender, u"meet me at 5 Anna <+3630111>"}}),
    quilltest::CaseName());

TEST_F(RuleClientTest, ReplyAndForwardAddressTheirNumbers) {
    engine_.SetRules({u"Reply|I am driving|0|", u"Forward|+36209|Custom text|fwd|"});
    Process(Deliver(kSender, u"hi"));
    std::vector<StoredMessage> outbox = Messages(u"SMS/Outbox");
    ASSERT_EQ(outbox.size(), 2u);
    // The reply takes its number from the angle brackets in the sender, while the forward below
    // takes it from its rule.
    EXPECT_EQ(outbox[0].recipients, std::vector<std::u16string>{u"+3630111"});
    EXPECT_EQ(outbox[0].sender, u"");
    EXPECT_EQ(outbox[1].recipients, std::vector<std::u16string>{u"+36209"});
}

// What goes on after the call is handed to the engine: the reply with its
// due time, the repeated tone with the message that stays (the copy in the
// receive folder, not the delivered one the transport removes).
TEST_F(RuleClientTest, DelayedReplyAndRepeatedToneGoToTheEngine) {
    engine_.SetRules({u"Reply|I am driving|30|", u"Tone|\\Windows\\Ring.wav|Repat until read|"});
    // The due time is worked out somewhere between the two clock readings, so it must lie between
    // `before` + 30,000 and `after` + 30,000 ms; the rule's 30 is in seconds.
    std::int64_t before = platform::ClockMs();
    phone::EntryId delivered = Deliver(kSender, u"hi");
    Process(delivered);
    std::int64_t after = platform::ClockMs();

    ASSERT_EQ(engine_.PendingReplies().size(), 1u);
    std::optional<PendingReply> reply = ParsePendingReply(engine_.PendingReplies()[0]);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->number, u"+3630111");
    EXPECT_EQ(reply->text, u"I am driving");
    EXPECT_GE(reply->dueMs, before + 30'000);
    EXPECT_LE(reply->dueMs, after + 30'000);

    ASSERT_EQ(engine_.ToneRepeats().size(), 1u);
    std::optional<ToneRepeat> tone = ParseToneRepeat(engine_.ToneRepeats()[0]);
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->sound, u"\\Windows\\Ring.wav");
    EXPECT_EQ(tone->repetition, u"Repat until read");
    std::vector<StoredMessage> inbox = Messages(u"SMS/Inbox");
    ASSERT_EQ(inbox.size(), 2u);
    // The Inbox holds the delivered message and its copy. An id that is one of the two but not the
    // delivered one can only be the copy's.
    EXPECT_NE(tone->entryId, delivered);
    EXPECT_TRUE(tone->entryId == inbox[0].entryId || tone->entryId == inbox[1].entryId);
    // What is handed to the engine must not be done here as well: no reply has left and no sound
    // was played by the call.
    EXPECT_TRUE(Messages(u"SMS/Outbox").empty());
    EXPECT_TRUE(Sounds().empty());
}

// Processes the same message again and again, with the next step of the reply failing each time,
// and checks the fatal error's text and place. The order of the steps shows in the Outbox at the
// end: the failures before the sending leave nothing there, the one after it does.
TEST_F(RuleClientTest, ScheduleFailuresEndWithTheirPlace) {
    engine_.SetRules({u"Reply|ok|0|"});
    phone::EntryId delivered = Deliver(u"+3630111", u"x");
    platform::FailCall("ScheduleDatabase::Open");
    EXPECT_FATAL_ERROR(Process(delivered), "OpenSchedule failed.", "AutoResponder::Reply");
    // The reply stamps' lock, by its name: the mailbox's locks, taken
    // before it and after it, are left alone. Both its tries fail (the one
    // that does not wait and the one that does).
    {
        platform::ScheduleDatabase made;
        ASSERT_TRUE(made.Open());
    }
    platform::ClearFailures();
    platform::FailCall("NamedLock:reply-stamps", 0, 2);
    EXPECT_FATAL_ERROR(Process(delivered), "NamedLock failed.", "AutoResponder::Reply");
    platform::FailCall("ScheduleDatabase::ReadStamp");
    EXPECT_FATAL_ERROR(Process(delivered), "ReadStamp failed.", "AutoResponder::Reply");
    platform::FailCall("ScheduleDatabase::WriteStamp");
    EXPECT_FATAL_ERROR(Process(delivered), "WriteStamp failed.", "AutoResponder::Reply");
    // That reply left before its stamp failed; nothing holds the next one back.
    Process(delivered);
    // One reply comes from the run whose WriteStamp failed and one from the last run. Opening,
    // locking and reading the stamp come before the sending, so those failed runs added none.
    EXPECT_EQ(Messages(u"SMS/Outbox").size(), 2u);
}

// Two messages from one number processed at once get one reply. The test
// holds the reply stamps' lock until both calls have opened the schedule to
// look at their stamp, and holds the schedule's writes until the first
// reply has left: without the lock both would find no stamp and answer.
TEST_F(RuleClientTest, ParallelMessagesFromOneNumberGetOneReply) {
    engine_.SetRules({u"Reply|away|0|"});
    phone::EntryId first = Deliver(kSender, u"one");
    phone::EntryId second = Deliver(kSender, u"two");
    std::filesystem::path schedule = platform::DeviceRoot() / "schedule.db";
    {
        platform::ScheduleDatabase made;
        ASSERT_TRUE(made.Open());
    }
    // Counted after `made` has opened the schedule, so that open is not among the three awaited
    // below: one by `writer` and one by each of the two calls.
    int opened = platform::SqliteDatabase::OpenCount(schedule);
    platform::SqliteDatabase writer;
    ASSERT_TRUE(writer.Open(schedule, ""));
    // BEGIN IMMEDIATE takes SQLite's write lock at once: other connections can still read the
    // stamps, but none can write one until the COMMIT.
    ASSERT_TRUE(writer.Execute("BEGIN IMMEDIATE"));
    // Held in an optional so that reset() can release it in the middle of the test.
    std::optional<platform::NamedLock> stamps(std::in_place, "reply-stamps");
    ASSERT_TRUE(stamps->Held());

    std::thread a([&] { Process(first); });
    std::thread b([&] { Process(second); });
    // Each call opens the schedule right before it takes the lock.
    EXPECT_TRUE(WaitUntil([&] { return platform::SqliteDatabase::OpenCount(schedule) >= opened + 3; }));
    // Released only after both calls have opened the schedule. The call that gets the lock finds
    // no stamp and sends its reply, but cannot write its stamp yet, which gives the other call
    // every chance to answer wrongly if the lock did not stop it.
    stamps.reset();
    EXPECT_TRUE(WaitUntil([&] { return !Messages(u"SMS/Outbox").empty(); }));
    // This has to come before the joins, because the first call cannot write its stamp while this
    // transaction is open.
    ASSERT_TRUE(writer.Execute("COMMIT"));
    a.join();
    b.join();
    // The second call gets the lock after the first one's stamp is written, finds that stamp and
    // sends nothing.
    EXPECT_EQ(Messages(u"SMS/Outbox").size(), 1u);
}

TEST_F(RuleClientTest, EncryptReversesAndTwiceRestores) {
    engine_.SetRules({u"Encrypt|Reverse words||"});
    Process(Deliver(kSender, u"meet me at 5"));
    EXPECT_EQ(Messages(u"SMS/Inbox").at(0).subject, u"5 ta em teem");

    engine_.SetRules({u"Encrypt|Reverse words||", u"Encrypt|Reverse words||"});
    Process(Deliver(kSender, u"abc"));
    // Each Encrypt rule works on the result of the one before: "abc" becomes "cba" and then "abc"
    // again. The message is changed where it lies, and each delivery adds one to the Inbox, so
    // index 1 is the second message.
    EXPECT_EQ(Messages(u"SMS/Inbox").at(1).subject, u"abc");

    engine_.SetRules({u"Encrypt|Other encrypt||"});
    Process(Deliver(kSender, u"plain"));
    // An unknown encryption method leaves the text as it was and does not stop the processing.
    EXPECT_EQ(Messages(u"SMS/Inbox").at(2).subject, u"plain");
}

TEST_F(RuleClientTest, EncryptBeforeStoreStoresTheChangedText) {
    engine_.SetRules({u"Encrypt|Reverse words||", u"Store|SMS/Kept|Immediately after receive|"});
    Process(Deliver(kSender, u"abc"));
    EXPECT_EQ(Messages(u"SMS/Kept").at(0).subject, u"cba");
    // The alert is built from the changed text too, so it shows what was stored and not what
    // arrived.
    EXPECT_EQ(engine_.Alerts(), std::vector<std::u16string>{AlertText(kSender, u"cba")});
}

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, so it shows up
// as a failed search in the caller and not as an error here.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(RuleClientTest, BackupAfterHideArchivesUnderTheHiddenPath) {
    engine_.SetRules({u"Hide|||", u"Backup|||"});
    EXPECT_EQ(Process(Deliver(kSender, u"secret")), MRC_HANDLED_DONTCONTINUE);
    std::filesystem::path backup = platform::HostPath(u"\\Quillmoor\\smsBackup");
    // This overload of file_size throws if the file does not exist, so a missing backup fails the
    // test as well as an empty one.
    EXPECT_GT(std::filesystem::file_size(backup / "Messages.dat"), 0u);
    // Backup runs after Hide and has to record the folder the message is in by then, not the one
    // it was delivered to.
    EXPECT_NE(FileText(backup / "Folders.dat").find("Hided/SMS/Inbox"), std::string::npos);
    EXPECT_TRUE(engine_.Alerts().empty());
}

TEST_F(RuleClientTest, ExportWritesTheMessageAndLeavesItToTheTransport) {
    engine_.SetRules({u"Export|||"});
    EXPECT_EQ(Process(Deliver(kSender, u"to the file")), MRC_NOT_HANDLED);
    std::filesystem::path dir = platform::HostPath(u"\\Quillmoor\\smsExport\\SMS\\Inbox");
    std::string all;
    // The test does not fix the name of the exported file, so it joins every .txt file in the
    // folder and searches the result. The iterator throws if the folder was never made, which also
    // checks the path built from the message's folder.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".txt") all += FileText(entry.path());
    }
    EXPECT_NE(all.find("Subject: to the file"), std::string::npos);
    EXPECT_NE(all.find("From: Anna <+3630111>"), std::string::npos);
}

TEST_F(RuleClientTest, AlertCarriesEscapedTextOfTheMessage) {
    engine_.SetRules({u"Tone|\\Windows\\Ring.wav|Play once|"});
    Process(Deliver(u"<b>x</b>", u"a <b>bold</b> & \"quoted\" 'text'"));
    ASSERT_EQ(engine_.Alerts().size(), 1u);
    // Shows that Process sends the message's own subject and sender through the escaping, beyond
    // what the tests of AlertText alone can tell.
    EXPECT_EQ(engine_.Alerts()[0],
              u"a &lt;b&gt;bold&lt;/b&gt; &amp; &quot;quoted&quot; &#39;text&#39;</p><p>From: &lt;b&gt;x&lt;/b&gt;");
}

TEST_F(RuleClientTest, LongMessageIsMatchedWholeAndKeptWhole) {
    std::u16string text(1500, u'x');
    text += u" tail";
    engine_.SetRules({u"Store|SMS/Long|Immediately after receive|"});
    Process(Deliver(kSender, text));
    ASSERT_EQ(engine_.Requests().size(), 1u);
    xRow parts;
    RowSplit(engine_.Requests()[0], parts);
    // The text has no "|" of its own, so splitting the request has to give back just two items,
    // the sender and all 1505 characters.
    ASSERT_EQ(parts.Count(), 2u);
    EXPECT_EQ(parts.Item(0), kSender);
    EXPECT_EQ(parts.Item(1), text);
    EXPECT_EQ(Messages(u"SMS/Long").at(0).subject, text);
}

TEST_F(RuleClientTest, StoreFailuresEndWithTheirPlace) {
    engine_.SetRules({u"Tone|\\Windows\\Ring.wav|Play once|"});
    phone::EntryId delivered = Deliver(kSender, u"x");
    platform::FailCall("IMsgStore::GetReceiveFolder");
    EXPECT_FATAL_ERROR(Process(delivered), "GetGetReceiveFolder failed.", "DefaultStore");

    engine_.SetRules({u"Reply|ok|0|"});
    platform::FailCall("IMessage::SubmitMessage");
    EXPECT_FATAL_ERROR(Process(delivered), "SubmitMessage failed.", "MakeSendMessage");
    platform::FailCall("IMAPIFolder::CreateMessage");
    // This place is reached only because the failed submit above left no stamp for the number; a
    // stamp would have held this second reply back before a message was created.
    EXPECT_FATAL_ERROR(Process(delivered), "CreateMessage failed.", "MakeSendMessage");
}

// A copy that ends half-way (its properties, or the commit that keeps
// them, fail) leaves no empty message in the folder it was going to.
TEST_F(RuleClientTest, ACopyThatCannotBeFilledLeavesNoEmptyMessage) {
    phone::EntryId delivered = Deliver(kSender, u"x");
    // Each failure is tried on both ways a copy is made: into the folder of a Store rule, and into
    // the receive folder for a Tone rule.
    for (const char* call : {"IMessage::SetProps", "MessageWriteBatch::Commit"}) {
        SCOPED_TRACE(call);
        engine_.SetRules({u"Store|SMS/Family|Immediately after receive|"});
        platform::FailCall(call);
        EXPECT_THROW(Process(delivered), FatalErrorRaised);
        EXPECT_TRUE(Messages(u"SMS/Family").empty());
        engine_.SetRules({u"Tone|\\Windows\\Ring.wav|Play once|"});
        platform::FailCall(call);
        EXPECT_THROW(Process(delivered), FatalErrorRaised);
        // The same delivered message is used in every round, so an empty copy left by an earlier
        // round would raise this count too.
        EXPECT_EQ(Messages(u"SMS/Inbox").size(), 1u) << "only the delivered message";
    }
}

TEST_F(RuleClientTest, FolderOfTheInboxIsSmsInbox) {
    phone::EntryId delivered = Deliver(kSender, u"x");
    // Backup writes the message's folder path to Folders.dat, which makes the result of the folder
    // walk visible to the test.
    engine_.SetRules({u"Backup|||"});
    Process(delivered);
    std::string folders = FileText(platform::HostPath(u"\\Quillmoor\\smsBackup") / "Folders.dat");
    EXPECT_NE(folders.find("SMS/Inbox"), std::string::npos);
    // An unreadable folder ends the walk with its place.
    platform::FailCall("IMAPIFolder::GetProps");
    EXPECT_FATAL_ERROR(Process(delivered), "GetProps failed.", "GetMyFolder");
}

}  // namespace
}  // namespace quilltest
