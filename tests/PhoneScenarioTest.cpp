// The system in service, driven from outside as a phone would: an SMS comes
// in through "quillphone receive", the registered rule client runs the
// current profile's rules with the real engine, and the test looks at where
// the message ended up, what was sent, played and shown.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "foundation/Settings.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include <algorithm>

#include "tests/PhoneFixture.h"
#include "testsupport/FakeDesktopOpener.h"
#include "testsupport/CaseName.h"
#include "tools/phone/RuleClientHost.h"

namespace quilltest {
namespace {

// The whole string is the sender that quillphone receives, while the rules name only the number
// inside the brackets. A NumberRule therefore applies only if the number is taken out of the
// sender, and the expected replies go to the bare "+3630111".
constexpr char kSender[] = "Anna <+3630111>";
constexpr char16_t kNumber[] = u"+3630111";
// Expected when a message is taken over and stored at once without a Tone rule. kRuleSound is the
// narrow spelling of the path that the Tone rules here pass, so the two show which sound won.
constexpr char kDefaultSound[] = "\\Windows\\Notify.wav";
constexpr char kRuleSound[] = "\\Windows\\Ring.wav";

// A rule of the first profile for the sender's number.
TestRule NumberRule(std::u16string_view action, std::u16string_view d1 = u"", std::u16string_view d2 = u"",
                    std::u16string_view d3 = u"") {
    // The nine texts are positional: action first, number fourth, content sixth and the action's
    // own data in the last three. The content stays empty here, so the number alone decides. The 1
    // outside the inner braces is the profile.
    return {{action, u"", u"", kNumber, u"AND", u"", d1, d2, d3}, 1};
}

// The same for messages that contain `content`.
TestRule TextRule(std::u16string_view content, std::u16string_view action, std::u16string_view d1 = u"",
                  std::u16string_view d2 = u"", std::u16string_view d3 = u"") {
    // Differs from NumberRule only in the sixth text: with "AND", both the number and the content
    // have to match.
    return {{action, u"", u"", kNumber, u"AND", content, d1, d2, d3}, 1};
}

struct Scenario {
    const char* name;
    std::vector<TestRule> rules;
    // One flag stands for two fields of the receive output, "handled" and "removed", which have to
    // agree. It also decides whether the phone's own bubble is expected on top of the engine's
    // alerts.
    bool handled;
    // The texts in each folder path afterwards.
    std::vector<std::pair<std::string, std::vector<std::string>>> folders;
    std::vector<std::pair<std::string, std::string>> sent;  // to, text
    // Compared in order and in number, unlike the sent messages, which are sorted first.
    std::vector<std::string> sounds;
    std::size_t notifications;  // the engine's alerts
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Scenario. Without it a failing case would be printed as raw bytes in place of its name.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class PhoneScenarioTest : public PhoneTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(PhoneScenarioTest, MessageEndsWhereTheRulesSay) {
    const Scenario& scenario = GetParam();
    // SetUp has already started the engine, so rules written here reach it only through the
    // refresh that follows. Receiving before the refresh would test the rules of the earlier
    // cache.
    WriteRules(scenario.rules);
    Control(u"CACHE_REFRESH");

    // Not const, because operator[] on the fields is a non-const call. A field that the output
    // lacks then reads as an empty optional, which equals no text, so the comparison fails as it
    // should.
    JsonObject received = Receive(kSender, "meet me at 5");
    EXPECT_EQ(received["handled"], scenario.handled ? "true" : "false");
    EXPECT_EQ(received["removed"], scenario.handled ? "true" : "false");
    // An entry id is written as 32 characters, the form that "show", "read" and "delete" take as
    // their argument.
    EXPECT_EQ(received["entryid"]->size(), 32u);
    // The transport sent what the rule clients submitted, itself.
    EXPECT_EQ(received["sent"], std::to_string(scenario.sent.size()));

    // TextsIn gives an empty list both for an empty folder and for one that was never made, so
    // kNone accepts either.
    for (const auto& [path, texts] : scenario.folders) EXPECT_EQ(TextsIn(path), texts) << path;
    std::vector<JsonObject> sent = PhoneArray({"sent"});
    std::vector<std::pair<std::string, std::string>> sentPairs;
    for (JsonObject& message : sent) sentPairs.emplace_back(*message["to"], *message["text"]);
    // Several senders may take the messages of one reception: they leave
    // each once, in no fixed order.
    std::vector<std::pair<std::string, std::string>> expectedSent = scenario.sent;
    // Pairs sort by recipient, then by text, and duplicates stay. TwoRepliesReplyTwice therefore
    // still needs two equal entries on both sides.
    std::sort(sentPairs.begin(), sentPairs.end());
    std::sort(expectedSent.begin(), expectedSent.end());
    EXPECT_EQ(sentPairs, expectedSent);
    EXPECT_EQ(Field(PhoneArray({"sounds"}), "file"), scenario.sounds);
    // The engine's alerts; a message that no rule took over has the phone's
    // own bubble instead, with the text as it was stored.
    std::vector<JsonObject> shown = PhoneArray({"notifications"});
    // NoRule expects 0 + 1 = 1 bubble, ToneAlone 1 + 0 = 1, and HideWithTone 0 + 0 = 0, since a
    // hidden message must not show itself.
    ASSERT_EQ(shown.size(), scenario.notifications + (scenario.handled ? 0 : 1));
    for (JsonObject& bubble : shown) {
        EXPECT_EQ(bubble["title"], "New Text Message");
        // An Encrypt rule changes the stored text without taking the message over, so the expected
        // text is read back from the Inbox: "5 ta em teem" for EncryptOnce. at(0) needs a message
        // there, which holds because each scenario with handled false leaves its message in the
        // Inbox.
        std::string text = scenario.handled ? "meet me at 5" : TextsIn("SMS/Inbox").at(0);
        // The bubble is HTML, so the brackets around the number appear as entities. Searching for
        // text and sender in one piece also checks that the sender's paragraph follows the text
        // directly.
        EXPECT_NE(bubble["html"]->find(text + "</p><p>From: Anna &lt;+3630111&gt;"), std::string::npos)
            << *bubble["html"];
    }
}

const std::vector<std::string> kNone;
const std::vector<std::string> kDelivered{"meet me at 5"};

// Store, Tone, Hide and a lone Blacklist take the message over; Reply, Forward and Encrypt act and
// leave it to the phone. TwoStoresStoreTwoCopies makes two copies but one sound and one alert. In
// ForwardWithEachMethod all five contents occur in the text, yet only four messages leave, as the
// fifth names an unknown method. "Reverse words" turns the whole text round by character, so
// EncryptTwice ends with "meet me at 5" again.
INSTANTIATE_TEST_SUITE_P(
    Rules, PhoneScenarioTest,
    ::testing::Values(
        Scenario{"NoRule", {}, false, {{"SMS/Inbox", kDelivered}}, {}, {}, 0},
        Scenario{"BlacklistAlone", {NumberRule(u"Blacklist")}, true, {{"SMS/Inbox", kNone}}, {}, {}, 0},
        Scenario{"BlacklistWithWhitelist",
                 {NumberRule(u"Blacklist"), NumberRule(u"Whitelist")}, false, {{"SMS/Inbox", kDelivered}}, {}, {}, 0},
        Scenario{"ToneAlone",
                 {NumberRule(u"Tone", u"\\Windows\\Ring.wav", u"Play once")}, true, {{"SMS/Inbox", kDelivered}}, {},
                 {kRuleSound}, 1},
        Scenario{"StoreImmediately",
                 {NumberRule(u"Store", u"SMS/Family", u"Immediately after receive")}, true,
                 {{"SMS/Inbox", kNone}, {"SMS/Family", kDelivered}}, {}, {kDefaultSound}, 1},
        Scenario{"StoreImmediatelyAndAfterRead",
                 {NumberRule(u"Store", u"SMS/Family", u"Immediately after receive"),
                  NumberRule(u"Store", u"SMS/Later", u"Move after read")},
                 true, {{"SMS/Inbox", kNone}, {"SMS/Family", kDelivered}}, {}, {kDefaultSound}, 1},
        Scenario{"HideWithTone",
                 {NumberRule(u"Hide"), NumberRule(u"Tone", u"\\Windows\\Ring.wav", u"Play once")}, true,
                 {{"SMS/Inbox", kNone}, {"Hided/SMS/Inbox", kDelivered}}, {}, {kRuleSound}, 0},
        Scenario{"ReplyToTheNumberInBrackets",
                 {NumberRule(u"Reply", u"I am driving", u"0")}, false,
                 {{"SMS/Inbox", kDelivered}, {"SMS/Sent Items", {"I am driving"}}, {"SMS/Outbox", kNone}},
                 {{"+3630111", "I am driving"}}, {}, 0},
        Scenario{"ForwardWithEachMethod",
                 {TextRule(u"meet", u"Forward", u"+361", u"Custom text", u"on my way"),
                  TextRule(u"me ", u"Forward", u"+362", u"Original message"),
                  TextRule(u"at", u"Forward", u"+363", u"Sender information"),
                  TextRule(u"5", u"Forward", u"+364", u"Original and Sender info"),
                  TextRule(u"t", u"Forward", u"+365", u"No such method", u"x")},
                 false, {{"SMS/Inbox", kDelivered}},
                 {{"+361", "on my way"}, {"+362", "meet me at 5"}, {"+363", kSender},
                  {"+364", "meet me at 5 Anna <+3630111>"}},
                 {}, 0},
        Scenario{"ThreeForwardsToThreeNumbers",
                 {NumberRule(u"Forward", u"+361", u"Custom text", u"on my way"),
                  NumberRule(u"Forward", u"+362", u"Original message"),
                  NumberRule(u"Forward", u"+363", u"Sender information")},
                 false, {{"SMS/Inbox", kDelivered}},
                 {{"+361", "on my way"}, {"+362", "meet me at 5"}, {"+363", kSender}}, {}, 0},
        Scenario{"TwoStoresStoreTwoCopies",
                 {NumberRule(u"Store", u"SMS/Family", u"Immediately after receive"),
                  NumberRule(u"Store", u"SMS/Family", u"Immediately after receive")},
                 true, {{"SMS/Inbox", kNone}, {"SMS/Family", {"meet me at 5", "meet me at 5"}}}, {},
                 {kDefaultSound}, 1},
        Scenario{"TwoRepliesReplyTwice",
                 {NumberRule(u"Reply", u"I am driving", u"0"), NumberRule(u"Reply", u"I am driving", u"0")}, false,
                 {{"SMS/Inbox", kDelivered}, {"SMS/Sent Items", {"I am driving", "I am driving"}}},
                 {{"+3630111", "I am driving"}, {"+3630111", "I am driving"}}, {}, 0},
        Scenario{"EncryptTwice",
                 {TextRule(u"meet", u"Encrypt", u"Reverse words"), TextRule(u"5", u"Encrypt", u"Reverse words")}, false,
                 {{"SMS/Inbox", kDelivered}}, {}, {}, 0},
        Scenario{"EncryptOnce", {NumberRule(u"Encrypt", u"Reverse words")}, false, {{"SMS/Inbox", {"5 ta em teem"}}},
                 {}, {}, 0}),
    quilltest::CaseName());

// Binary mode keeps the bytes and line ends as they were written. A file that cannot be opened
// gives an empty string, so a caller's search in it fails with an ordinary test failure.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `below` has to begin with a backslash, because it is appended to the output directory as it is.
// The joined device path is then turned into one that the standard library can open.
std::filesystem::path OutputPath(const std::u16string& below) { return platform::HostPath(OutputDir() + below); }

// quillphone and the rule client it loads share the platform: one connection
// per device database, whatever each of them opens.
TEST_F(PhoneTest, AReceivingProcessOpensEachDeviceDatabaseOnce) {
    WriteRules({NumberRule(u"Store", u"SMS/Filed", u"Immediately after receive")});
    Control(u"CACHE_REFRESH");
    // Started through RunTool because RunQuillphone can only pass the failure setting, and this
    // test needs the debug output on the error stream.
    ToolResult received = RunTool(ProgramDir() / "quillphone", {"receive", "--from", kSender, "--text", "count the opens"},
                                  device_.Root(), {"QUILLMOOR_DEBUG=1"});
    ASSERT_EQ(received.exitCode, 0) << received.err;
    // Shows that the rule client really ran for this message. Without it a count of one open could
    // come from quillphone alone and prove nothing about sharing.
    EXPECT_NE(received.out.find("taken over"), std::string::npos) << received.out;
    EXPECT_EQ(TextsIn("SMS/Filed"), std::vector<std::string>{"count the opens"});
    for (const char* database : {"registry.db", "messages.db"}) {
        // The line end belongs to the search text, so a longer path that merely begins with the
        // database's name does not count.
        std::string line = "SqliteDatabase opened " + (device_.Root() / database).lexically_normal().string() + "\r\n";
        std::size_t opens = 0;
        // The search goes on one character after the last hit, so no line is counted twice, and
        // npos ends the loop.
        for (std::size_t at = received.err.find(line); at != std::string::npos; at = received.err.find(line, at + 1)) {
            ++opens;
        }
        EXPECT_EQ(opens, 1u) << database << " in\n" << received.err;
    }
}

TEST_F(PhoneTest, BackupAfterHideArchivesTheHiddenMessage) {
    // Hide stands before Backup, so the backup has to follow the message to its hidden folder. The
    // search in Folders.dat below checks that the archive names that folder.
    WriteRules({NumberRule(u"Hide"), NumberRule(u"Backup")});
    Control(u"CACHE_REFRESH");
    EXPECT_EQ(Receive(kSender, "secret")["removed"], "true");
    EXPECT_EQ(TextsIn("Hided/SMS/Inbox"), std::vector<std::string>{"secret"});
    EXPECT_NE(FileText(OutputPath(u"\\smsBackup\\Folders.dat")).find("Hided/SMS/Inbox"), std::string::npos);
    // The archive gives the message back when it disappears.
    std::string id = PhoneArray({"list", "Hided/SMS/Inbox"}).at(0)["entryid"].value();
    ASSERT_EQ(RunQuillphone({"delete", id}).exitCode, 0);
    // Confirms that the message is gone before the restore; otherwise the last check would pass
    // with a restore that did nothing.
    EXPECT_TRUE(TextsIn("Hided/SMS/Inbox").empty());
    EXPECT_EQ(RunQuillctl({"command", "RESTORE_EXTRA"}).exitCode, 0);
    EXPECT_EQ(TextsIn("Hided/SMS/Inbox"), std::vector<std::string>{"secret"});
}

// A Backup or Export rule before the message is taken over names the message
// that stays, so a restore or an export afterwards finds nothing missing and
// nothing new, and a hidden message stays hidden.
struct ArchiveScenario {
    const char* name;
    std::vector<TestRule> rules;
    std::vector<std::pair<std::string, std::vector<std::string>>> folders;
    bool exportsAll;  // the rules exported every message that is left
};

void PrintTo(const ArchiveScenario& archiveScenario, std::ostream* out) { *out << archiveScenario.name; }

class ArchiveScenarioTest : public PhoneTest, public ::testing::WithParamInterface<ArchiveScenario> {};

// Runs restore and export after the rules have done their work. An archive that named the
// message's earlier place would make the restore count above zero or bring a second copy back.
TEST_P(ArchiveScenarioTest, RestoreAndExportFindNothingMissingNorNew) {
    const ArchiveScenario& scenario = GetParam();
    WriteRules(scenario.rules);
    Control(u"CACHE_REFRESH");
    EXPECT_EQ(Receive(kSender, "kept once")["removed"], "true");
    // The answer is compared as a whole, so its spelling here has to be the engine's own.
    EXPECT_EQ(Command(u"RESTORE_NORMAL"), u"Message restore was successfull. (0 messages)");
    // BackupThenHide has no Export rule, so its message was never exported and a count of 0 is not
    // claimed for it.
    if (scenario.exportsAll) {
        EXPECT_EQ(Command(u"EXPORT_ALL"), u"0 messages exported successfully.");
    }
    // Looked at last, so that a copy made by the restore or the export would show up as an extra
    // text.
    for (const auto& [path, texts] : scenario.folders) EXPECT_EQ(TextsIn(path), texts) << path;
}

// In each case Backup or Export comes before the message reaches its final place: by staying in
// the Inbox, by Hide, or by Store.
INSTANTIATE_TEST_SUITE_P(
    Rules, ArchiveScenarioTest,
    ::testing::Values(
        ArchiveScenario{"ToneBackupExport",
                        {NumberRule(u"Tone", u"\\Windows\\Ring.wav", u"Play once"), NumberRule(u"Backup"),
                         NumberRule(u"Export")},
                        {{"SMS/Inbox", {"kept once"}}}, true},
        ArchiveScenario{"BackupThenHide", {NumberRule(u"Backup"), NumberRule(u"Hide")},
                        {{"SMS/Inbox", {}}, {"Hided/SMS/Inbox", {"kept once"}}}, false},
        ArchiveScenario{"ExportBackupThenStore",
                        {NumberRule(u"Export"), NumberRule(u"Backup"),
                         NumberRule(u"Store", u"SMS/Family", u"Immediately after receive")},
                        {{"SMS/Inbox", {}}, {"SMS/Family", {"kept once"}}}, true}),
    quilltest::CaseName());

TEST_F(PhoneTest, ExportWritesTheMessageAsText) {
    WriteRules({NumberRule(u"Export")});
    Control(u"CACHE_REFRESH");
    EXPECT_EQ(Receive(kSender, "for the record")["handled"], "false");
    std::string all;
    // The name of the exported file is not assumed: the texts of all .txt files in the folder are
    // joined and searched. A missing folder makes the iterator throw, which fails the test.
    for (const auto& entry : std::filesystem::directory_iterator(OutputPath(u"\\smsExport\\SMS\\Inbox"))) {
        if (entry.path().extension() == ".txt") all += FileText(entry.path());
    }
    EXPECT_NE(all.find("From: Anna <+3630111>"), std::string::npos);
    EXPECT_NE(all.find("Subject: for the record"), std::string::npos);
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"for the record"});
    // The transport stores the message's size as a phone's does: its texts in
    // UTF-16 with terminators (30 + 32 + 32 + 24), status, flags and the size
    // (3 x 4) and the two times (2 x 8).
    ToolResult shown = RunQuillphone({"show", PhoneArray({"list", "SMS/Inbox"}).at(0)["entryid"].value(), "--json"});
    // "for the record" has 14 characters, with terminator 15 x 2 = 30 bytes; "Anna <+3630111>" has
    // 15, so 16 x 2 = 32. The texts make 118, and 118 + 12 + 16 = 146. The export below has to
    // report the same size, so a longer text here changes both checks.
    EXPECT_NE(shown.out.find("\"0x0E080003\": 146"), std::string::npos) << shown.out;
    EXPECT_NE(all.find("Size: 146 bytes"), std::string::npos) << all;
}

TEST_F(PhoneTest, StoreAfterReadMovesOnlyWhenRead) {
    WriteRules({NumberRule(u"Store", u"SMS/Later", u"Move after read")});
    Control(u"CACHE_REFRESH");
    JsonObject received = Receive(kSender, "read me");
    // A "Move after read" rule does not take the message over on arrival, so it stays an ordinary
    // unread message in the Inbox.
    EXPECT_EQ(received["handled"], "false");
    // Another change of the message moves nothing; only reading does.
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"read me"});
    EXPECT_EQ(Field(PhoneArray({"list", "SMS/Inbox"}), "read"), std::vector<std::string>{"false"});
    ASSERT_EQ(RunQuillphone({"read", *received["entryid"]}).exitCode, 0);
    // The move follows the change in the store and may come after "read" has returned, so the
    // folder is listed again until the text appears or the time runs out.
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Later") == std::vector<std::string>{"read me"}; }, kWatchTimeout));
    EXPECT_TRUE(TextsIn("SMS/Inbox").empty());
    // The move has to carry the read state along.
    EXPECT_EQ(Field(PhoneArray({"list", "SMS/Later"}), "read"), std::vector<std::string>{"true"});
}

TEST_F(PhoneTest, StoreAfterSendMovesTheSentMessage) {
    WriteRules({NumberRule(u"Store", u"SMS/Sent to Anna", u"Move after send")});
    Control(u"CACHE_REFRESH");
    JsonObject sent = PhoneObject({"send", "--to", "+3630111", "--text", "on my way"});
    EXPECT_EQ(sent["sent"], "true");
    EXPECT_EQ(Field(PhoneArray({"sent"}), "text"), std::vector<std::string>{"on my way"});
    // As with reading, the move comes after the command has ended and has to be waited for; only
    // then is the Outbox looked at.
    EXPECT_TRUE(WaitUntil([&] { return TextsIn("SMS/Sent to Anna") == std::vector<std::string>{"on my way"}; },
                          kWatchTimeout));
    EXPECT_TRUE(TextsIn("SMS/Outbox").empty());
    // Sent: no longer unsent nor marked for sending, its one recipient kept.
    ToolResult shown = RunQuillphone({"show", *sent["entryid"], "--json"});
    EXPECT_NE(shown.out.find("\"folder\": \"SMS/Sent to Anna\""), std::string::npos) << shown.out;
    // 32 is 0x20, a single bit, so MAPI's submit bit 0x04 and unsent bit 0x08 are both clear.
    EXPECT_NE(shown.out.find("\"0x0E070003\": 32"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"0x0E080003\": 88"), std::string::npos) << shown.out;  // with its recipient
    EXPECT_NE(shown.out.find("\"recipients\": [{"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"0x3003001F\": \"+3630111\""), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"attachments\": []"), std::string::npos) << shown.out;
}

TEST_F(PhoneTest, OutOfServiceNoRuleApplies) {
    WriteRules({NumberRule(u"Blacklist")});
    Control(u"CACHE_REFRESH");
    ToolResult stopped = RunQuillctl({"stop"});
    ASSERT_EQ(stopped.exitCode, 0) << stopped.err;
    // The stop is complete only when the engine's window is gone. Receiving earlier could still
    // meet the engine in service.
    EXPECT_TRUE(WaitUntil([] { return !EngineWindowExists(); }));
    EXPECT_EQ(Receive(kSender, "after the end")["handled"], "false");
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"after the end"});
    // Back in service, the blacklist acts again.
    ASSERT_EQ(RunQuillctl({"start"}).exitCode, 0);
    EXPECT_EQ(Receive(kSender, "blocked")["removed"], "true");
    // The blocked message leaves no trace, and the one that came while out of service stays, as
    // the start does not apply rules to older messages.
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"after the end"});
}

TEST_F(PhoneTest, ContactCategoryRulesFollowContactChanges) {
    // Written out in full because this rule names the category "Family" in the second text and no
    // number, so it can match only through a contact with that category.
    WriteRules({{{u"Store", u"Family", u"", u"", u"AND", u"", u"SMS/Family", u"Immediately after receive"}, 1}});
    Control(u"CACHE_REFRESH");
    std::filesystem::path cards = device_.Root() / "family.vcf";
    // The stream is a temporary, so the file is closed at the end of this statement, before
    // quillphone reads it. The second card is broken on purpose.
    std::ofstream(cards) << "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna\nCATEGORIES:Family\nTEL;TYPE=cell:+3630111\n"
                            "END:VCARD\nBEGIN:VCARD\nVERSION:3.0\nbroken line\nEND:VCARD\n";
    ToolResult imported = RunQuillphone({"contacts", "import", cards.string()});
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    // "broken line" is the ninth line of the file: six lines of the first card, then BEGIN,
    // VERSION and this one. The import reports it, still ends with 0 and keeps the good card.
    EXPECT_NE(imported.err.find("family.vcf:9:"), std::string::npos) << imported.err;
    std::vector<JsonObject> contacts = PhoneArray({"contacts", "list"});
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0]["mobile_telephone_number"], "+3630111");
    // The engine rebuilds its cache on the contacts database's notification.
    EXPECT_TRUE(WaitUntil([&] { return !MatchRows(u"Anna <+3630111>", u"hi").empty(); }, kWatchTimeout));
    Receive(kSender, "family news");
    EXPECT_EQ(TextsIn("SMS/Family"), std::vector<std::string>{"family news"});

    ASSERT_EQ(RunQuillphone({"contacts", "remove", *contacts[0]["id"]}).exitCode, 0);
    // The cache is rebuilt some time after the removal, so the next message may only come once the
    // contact no longer matches.
    EXPECT_TRUE(WaitUntil([&] { return MatchRows(u"Anna <+3630111>", u"hi").empty(); }, kWatchTimeout));
    EXPECT_EQ(Receive(kSender, "no longer family")["handled"], "false");
}

TEST_F(PhoneTest, LongSmsIsMatchedAndKeptWhole) {
    WriteRules({NumberRule(u"Store", u"SMS/Long", u"Immediately after receive")});
    Control(u"CACHE_REFRESH");
    std::string text;
    // Gives 10 x 8 + 90 x 9 + 60 x 10 = 1490 characters, each part numbered, so a lost or repeated
    // piece makes the comparison fail. The "|" in every part has to survive as plain text.
    for (int i = 0; i < 160; ++i) text += "part " + std::to_string(i) + " |";
    ASSERT_GT(text.size(), 1000u);
    JsonObject received = Receive(kSender, text);
    EXPECT_EQ(received["removed"], "true");
    EXPECT_EQ(TextsIn("SMS/Long"), std::vector<std::string>{text});
}

TEST_F(PhoneTest, LongTextsAreMatchedAndRepliedWhole) {
    std::string reply;
    for (int i = 0; reply.size() < 5000; ++i) reply += "line " + std::to_string(i) + " of the answer\n";
    // The loop stops at the first length of 5000 or more, and this cuts the reply to exactly 5000.
    reply.resize(5000);
    // Widening character by character is correct only because the reply is plain ASCII.
    std::u16string reply16(reply.begin(), reply.end());
    WriteRules({TextRule(u"farewell", u"Reply", reply16, u"0")});
    Control(u"CACHE_REFRESH");
    std::string text;
    for (int i = 0; text.size() < 1590; ++i) text += "word" + std::to_string(i) + " ";
    // The words end at 60 + 630 + 113 x 8 = 1594 characters, and this brings the text to 1602. The
    // rule's content stands at the very end, so a text cut short before matching would bring no
    // reply.
    text += "farewell";
    ASSERT_GT(text.size(), 1600u);
    EXPECT_EQ(Receive(kSender, text)["handled"], "false");
    std::vector<JsonObject> sent = PhoneArray({"sent"});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["to"], "+3630111");
    EXPECT_EQ(sent[0]["text"], reply);
}

// A desktop that can make calls, so that the bubbles offer Call.
class BubblePressTest : public PhoneTest {
protected:
    // As a member it is built before SetUp runs, so the desktop is in place when the engine is
    // started. The device of the base class already exists at that point.
    FakeDesktopOpener desktop_{device_.Root() / "desktop", true};
};

TEST_F(BubblePressTest, TheBubbleShowsTheEngineIconAndItsButtonsArePressedAsTheShellWould) {
    WriteRules({NumberRule(u"Tone", u"\\Windows\\Ring.wav", u"Play once")});
    Control(u"CACHE_REFRESH");
    Receive(kSender, "ring");
    std::vector<JsonObject> shown = PhoneArray({"notifications"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["icon"], "quillrun#119@16x16");
    const std::string id = shown[0]["id"].value();
    // The cases run in order on one bubble, so Close has to follow the other working presses. A
    // button is chosen by name, in either case of letters, or by its command number. A press that
    // cannot be carried out ends with 1, a command without a button with 2, and neither prints to
    // the output.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
    } cases[] = {
        {{"notifications", "press", id, "Reply"}, 0, "pressed Reply (11) of notification " + id + "\n"},
        {{"notifications", "press", id, "call"}, 0, "pressed Call (12) of notification " + id + "\n"},
        {{"notifications", "press", id, "13", "--json"}, 0,
         "{\"id\": " + id + ", \"button\": \"Delete\", \"command\": 13}\n"},
        {{"notifications", "press", id, "Close"}, 0, "pressed Close (14) of notification " + id + "\n"},
        {{"notifications", "press", id, "Open"}, 1, ""},
        {{"notifications", "press", id + "0", "Reply"}, 1, ""},
        {{"notifications", "press", id}, 2, ""},
    };
    for (const Case& c : cases) {
        ToolResult pressed = RunQuillphone(c.arguments);
        EXPECT_EQ(pressed.exitCode, c.exitCode) << c.arguments.back() << pressed.err;
        EXPECT_EQ(pressed.out, c.out);
    }
    // Each button did its work on the message; the engine still serves.
    EXPECT_TRUE(TextsIn("SMS/Inbox").empty());
    // The effect of pressing Delete: the message moves to this folder and is not erased.
    EXPECT_EQ(TextsIn("SMS/Deleted Items"), std::vector<std::string>{"ring"});
    // The opened link is recorded on its own time, so it is waited for; exactly one link shows
    // that no other button opened anything.
    EXPECT_TRUE(WaitUntil([&] { return desktop_.OpenedLinks() == std::vector<std::string>{"tel:+3630111"}; }));
    // Any proper answer shows that the engine still takes commands; the count is 0 because nothing
    // was hidden.
    EXPECT_EQ(Command(u"UNHIDE_ALL"), u"0 messages unhided successfully.");
}

TEST_F(PhoneTest, FailureInTheRuleClientEndsTheTransportAndLeavesTheMessage) {
    WriteRules({NumberRule(u"Reply", u"I am driving", u"0")});
    Control(u"CACHE_REFRESH");
    // The failure is set for this one process. It reaches the rule client because quillphone loads
    // that into itself.
    ToolResult result = RunQuillphone({"receive", "--from", kSender, "--text", "hello", "--json"},
                                      platform::FailureSpec("IMessage::SubmitMessage"));
    // FatalError ends the transport's process as the phone's message box
    // would; the transport tells that apart from a success.
    EXPECT_EQ(result.exitCode, phone::kRuleClientEndedExitCode);
    EXPECT_NE(result.err.find("SubmitMessage failed."), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("MakeSendMessage"), std::string::npos) << result.err;
    // The process ends before the result is written, so not even a partial JSON object may appear.
    EXPECT_EQ(result.out, "");
    // The message was stored before the rules ran, so the failed reply costs neither the message
    // nor its text.
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"hello"});
    EXPECT_TRUE(PhoneArray({"sent"}).empty());
}

TEST_F(PhoneTest, BadInputAtTheEdgeIsRefusedOrKept) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    // Exit code 2 means that the arguments themselves are refused, 1 that they are well formed but
    // name something that is not there. A line break is refused in a sender, though a text may
    // hold one. In "\xC3(" the first byte opens a two-byte UTF-8 sequence that "(" cannot
    // continue, and 0xFF never occurs in UTF-8.
    for (const Case& c : {Case{{"receive", "--from", "a\nb", "--text", "x"}, 2},
                          Case{{"receive", "--from", "\xC3(", "--text", "x"}, 2},
                          Case{{"receive", "--from", "1", "--text", "\xFF"}, 2},
                          Case{{"receive", "--from", "1"}, 2},
                          Case{{"send", "--to", "", "--text", "x"}, 2},
                          Case{{"read", "XYZ"}, 2},
                          Case{{"show", "00112233445566778899AABBCCDDEEFF"}, 1},
                          Case{{"contacts", "remove", "abc"}, 2},
                          Case{{"contacts", "import", "/no/such/file.vcf"}, 1}}) {
        ToolResult result = RunQuillphone(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments[0] << " " << result.err;
        EXPECT_NE(result.err.find("quillphone: "), std::string::npos);
    }
    // "|" and line breaks in the text are the message's own.
    WriteRules({NumberRule(u"Tone", u"\\Windows\\Ring.wav", u"Play once")});
    Control(u"CACHE_REFRESH");
    // The sender is the bare number this time, without name or brackets, and the rule has to match
    // it all the same.
    JsonObject received = Receive("+3630111", "a|b\nc");
    EXPECT_EQ(received["removed"], "true");
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"a|b\nc"});
    ToolResult shown = RunQuillphone({"show", PhoneArray({"list", "SMS/Inbox"}).at(0)["entryid"].value(), "--json"});
    // The doubled backslash looks for the two characters \n, the JSON escape of the line break, as
    // this output is searched unparsed.
    EXPECT_NE(shown.out.find("\"text\": \"a|b\\nc\""), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\"0x0037001F\": \"a|b\\nc\""), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace quilltest
