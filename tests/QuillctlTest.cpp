// quillctl: the engine's commands, matches and profiles from the command line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

#include <unistd.h>

#include "foundation/Settings.h"
#include "platform/base/Json.h"
#include "platform/device/FileSystem.h"
#include "platform/windows/Window.h"
#include "tests/EngineFixture.h"

namespace quilltest {
namespace {

// Runs quillctl and holds it to its exit code, its standard output and its error text, often to
// the exact character. The tests set up a device through the fixture, by rules, messages, settings
// files or a window, then call the tool and look for the effect both in what it prints and in
// state read from the test process, such as the engine's window, the current profile or the
// desktop switches. Starting and stopping the engine takes effect over time, so those steps are
// followed by WaitUntil before anything relies on them. Exit code 1 is what the rules listing
// gives for a rule that cannot act, while 2 answers a word or option the tool refuses.
class QuillctlTest : public EngineTest {};

// One engine serves the whole sequence, so the order matters: start comes first, the commands and
// matches run against it, and stop comes last.
TEST_F(QuillctlTest, StartCommandMatchAndStop) {
    AddMessage(u"SMS/Inbox", {u"111", u"a"});
    // The trailing 1 is a mask of profiles, one bit per position, so the rule is active in profile
    // 0, which is General.
    WriteRules({{{u"Reply", u"", u"", u"111", u"AND", u"", u"Busy", u"0"}, 1}});
    ToolResult started = RunQuillctl({"start"});
    EXPECT_EQ(started.exitCode, 0) << started.err;
    EXPECT_NE(started.out.find("in service"), std::string::npos);
    // The window is polled for, because the test sees the engine from outside and should not
    // depend on the moment it appears.
    EXPECT_TRUE(WaitUntil([] { return EngineWindowExists(); }));

    ToolResult hidden = RunQuillctl({"command", "HIDE_ALL"});
    EXPECT_EQ(hidden.exitCode, 0) << hidden.err;
    // The count is the single inbox message added above, and the sentence is compared whole, so
    // any change to the engine's wording shows up here.
    EXPECT_EQ(hidden.out, "1 messages hided successfully.\n");

    ToolResult refreshed = RunQuillctl({"command", "CACHE_REFRESH"});
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.err;
    EXPECT_EQ(refreshed.out, "");

    // The rule names only the phone 111, so a match shows that the number is taken out of the "Ann
    // <111>" form.
    ToolResult matched = RunQuillctl({"match", "--from", "Ann <111>", "--text", "hello"});
    EXPECT_EQ(matched.exitCode, 0) << matched.err;
    // A row is the action and its ten details, each followed by "|": Reply, Busy, 0 and eight
    // empty details make eleven bars. The criteria of the rule are not part of it.
    EXPECT_EQ(matched.out, "Reply|Busy|0|||||||||\n");
    // The option is given here as --from=value and above as two words; both spellings must work.
    // JSON returns the same eleven fields as an array within an array of rows.
    ToolResult matchedJson = RunQuillctl({"match", "--from=Ann <111>", "--text", "hello", "--json"});
    EXPECT_EQ(matchedJson.exitCode, 0) << matchedJson.err;
    EXPECT_EQ(matchedJson.out, "[[\"Reply\", \"Busy\", \"0\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]]\n");
    // Finding no rule is a normal answer, not an error: the exit code stays 0 and nothing is
    // printed.
    ToolResult none = RunQuillctl({"match", "--from", "222", "--text", "hello"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");

    ToolResult stopped = RunQuillctl({"stop"});
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_TRUE(WaitUntil([] { return !EngineWindowExists(); }));
}

// A word the engine does not know is refused at once with the words it
// knows, where it used to wait out the answer and say "GetMyReply TimeOut!".
TEST_F(QuillctlTest, UnknownWordIsRefusedWithTheKnownWords) {
    // Only the case differs from HIDE_ALL, which the first test uses, so command words must match
    // exactly.
    ToolResult result = RunQuillctl({"command", "hide_all"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("unknown engine command hide_all; the commands are CACHE_REFRESH, "), std::string::npos)
        << result.err;
    // The comma on either side shows HIDE_ALL listed as a whole word in the middle of the list;
    // the check before it pins CACHE_REFRESH as the first.
    EXPECT_NE(result.err.find(", HIDE_ALL, "), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("TimeOut"), std::string::npos) << result.err;
    // Nothing was sent: no engine was started for it.
    EXPECT_FALSE(EngineWindowExists());
}

// Status reads what runs without starting anything: the engine's pid, the
// rule client, the profile, a bridge's window with its process, the
// desktop switches and a schedule set aside; the same as one JSON object.
TEST_F(QuillctlTest, StatusShowsWhatRunsInTextAndJson) {
    ToolResult before = RunQuillctl({"status"});
    EXPECT_EQ(before.exitCode, 0) << before.err;
    // The search starts at "(installed)", so what is printed ahead of it is not compared. From
    // there on the lines must follow one another in exactly this order.
    EXPECT_NE(before.out.find("(installed)\nengine not running\nrule client not registered\n"
                              "out of service: run quillctl start\nprofile 0 General\nbridge none\n"
                              "DesktopNotifications on\nDesktopSound on\n"),
              std::string::npos)
        << before.out;
    EXPECT_FALSE(EngineWindowExists());

    ASSERT_EQ(RunQuillctl({"start"}).exitCode, 0);
    ASSERT_TRUE(WaitUntil([] { return EngineWindowExists(); }));
    std::vector<pid_t> engines = EnginePids();
    // Exactly one engine must be running, since engines[0] is used below as the pid that status
    // has to report.
    ASSERT_EQ(engines.size(), 1u);
    // The profile and one switch are moved off their defaults, so status has to read the stored
    // values. Turning off sound alone also shows that the two switches are not mixed up.
    ASSERT_EQ(RunQuillctl({"profile", "2"}).exitCode, 0);
    ASSERT_EQ(RunQuillctl({"desktop", "sound", "off"}).exitCode, 0);
    // The test process stands in for the bridge by owning a window of this class, so the pid
    // expected for the bridge is getpid(). The window's text is what status reports as the stack.
    HWND bridge = CreateWindowW(u"Quillmoor.SmsStack", u"quillmodem --smstools", [](HWND, UINT, WPARAM, LPARAM) {
        return LRESULT{0};
    });
    ASSERT_NE(bridge, nullptr);
    std::filesystem::path damaged = device_.Root() / "schedule.db.damaged-20261219T180000";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // status runs.
    std::ofstream(damaged) << "x";

    ToolResult text = RunQuillctl({"status"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    const std::string engineLine = "engine running, pid " + std::to_string(engines[0]) + "\n";
    // One search over the joined text checks the lines and their order together; a line slipped in
    // between them would fail it.
    EXPECT_NE(text.out.find(engineLine + "rule client registered\nin service\nprofile 2 Meeting\n"
                            "bridge quillmodem --smstools, pid " + std::to_string(::getpid()) +
                            "\nDesktopNotifications on\nDesktopSound off\ndamaged schedule set aside: " +
                            damaged.string() + " (its work is not done)\n"),
              std::string::npos)
        << text.out;

    ToolResult json = RunQuillctl({"status", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    std::optional<platform::Json> report = platform::ParseJson(json.out);
    // The report is dereferenced from here on, so the test has to end if the output did not parse.
    ASSERT_TRUE(report) << json.out;
    EXPECT_EQ((*report)["device"]["path"], device_.Root().string());
    EXPECT_EQ((*report)["device"]["installed"], true);
    EXPECT_EQ((*report)["engine"], (platform::Json{{"running", true}, {"pid", engines[0]}}));
    EXPECT_EQ((*report)["rule_client"]["registered"], true);
    EXPECT_EQ((*report)["in_service"], true);
    // Objects are compared whole where possible, which also catches a key that is missing or
    // added.
    EXPECT_EQ((*report)["profile"], (platform::Json{{"position", 2}, {"name", "Meeting"}}));
    EXPECT_EQ((*report)["bridge"],
              (platform::Json{{"running", true}, {"stack", "quillmodem --smstools"}, {"pid", ::getpid()}}));
    EXPECT_EQ((*report)["desktop"], (platform::Json{{"DesktopNotifications", true}, {"DesktopSound", false}}));
    ASSERT_EQ((*report)["damaged_schedules"].size(), 1u) << json.out;
    EXPECT_EQ((*report)["damaged_schedules"][0]["file"], damaged.string());
    // ISO 8601 in UTC with milliseconds.
    const std::string at = (*report)["damaged_schedules"][0]["set_aside_at"];
    // regex_match must cover the whole string, so nothing may precede or follow the time. Only the
    // form is checked, not the moment it names.
    EXPECT_TRUE(std::regex_match(at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << at;
    const std::string now = (*report)["time"];
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << now;
    // A process that cannot be told is left out, not guessed: the rest stays.
    ToolResult unknownPids = RunTool(ProgramDir() / "quillctl", {"status", "--json"}, device_.Root(),
                                     {"QUILLMOOR_FAIL=GetWindowThreadProcessId:0:2"});
    EXPECT_EQ(unknownPids.exitCode, 0) << unknownPids.err;
    std::optional<platform::Json> withoutPids = platform::ParseJson(unknownPids.out);
    ASSERT_TRUE(withoutPids) << unknownPids.out;
    EXPECT_EQ((*withoutPids)["engine"], (platform::Json{{"running", true}, {"pid", nullptr}}));
    // The pid key stays with a null value and the stack is still reported, so a reader of the JSON
    // can tell a running bridge with an unknown process from no bridge.
    EXPECT_EQ((*withoutPids)["bridge"]["pid"], nullptr);
    EXPECT_EQ((*withoutPids)["bridge"]["stack"], "quillmodem --smstools");
    DestroyWindow(bridge);

    // Stop says what it found, and the second finds nothing.
    ToolResult stopped = RunQuillctl({"stop"});
    EXPECT_EQ(stopped.out, "out of service: engine stopped, rule client unregistered\n");
    // Without this wait the second stop could still find the engine closing and would then report
    // something else.
    ASSERT_TRUE(WaitUntil([] { return !EngineWindowExists(); }));
    ToolResult again = RunQuillctl({"stop"});
    // Stopping what is already stopped succeeds; only the sentence tells the two cases apart.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.out, "out of service: no engine was running, the rule client was not registered\n");
    EXPECT_EQ(RunQuillctl({"status", "--verbose"}).exitCode, 2);
}

// The same rule and message are matched before and after the switch, so the profile is the only
// thing that can change the result.
TEST_F(QuillctlTest, ProfileListsAndSwitchesTheCurrentProfile) {
    // 1u << 2 sets bit 2 alone, so the rule acts only in the profile at position 2, Meeting, and
    // not in General, which is current at first.
    WriteRules({{{u"Hide", u"", u"", u"111", u"AND", u""}, 1u << 2}});
    ToolResult listed = RunQuillctl({"profile"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, "* 0 General\n  1 Home\n  2 Meeting\n  3 Outdoor\n  4 Sleep\n");
    EXPECT_TRUE(MatchRows(u"111", u"x").empty());

    ToolResult switched = RunQuillctl({"profile", "2"});
    EXPECT_EQ(switched.exitCode, 0) << switched.err;
    // The switch was made by the tool and is read here by the test, so it must have been stored
    // where both look.
    EXPECT_EQ(CurrentProfile(), 2u);
    EXPECT_EQ(RunQuillctl({"profile", "--json"}).out,
              "[{\"position\": 0, \"name\": \"General\", \"current\": false}, {\"position\": 1, \"name\": \"Home\", "
              "\"current\": false}, {\"position\": 2, \"name\": \"Meeting\", \"current\": true}, {\"position\": 3, "
              "\"name\": \"Outdoor\", \"current\": false}, {\"position\": 4, \"name\": \"Sleep\", \"current\": false}]\n");
    // Hide has no details, so the row is the action followed by ten empty fields, each closed by
    // its bar.
    EXPECT_EQ(MatchRows(u"111", u"x"), std::vector<std::u16string>{u"Hide|||||||||||"});
    // Positions run from 0 to 4, so 7 names no profile and must be refused.
    EXPECT_NE(RunQuillctl({"profile", "7"}).exitCode, 0);
    EXPECT_NE(RunQuillctl({"bogus"}).exitCode, 0);
}

TEST_F(QuillctlTest, FirstMatchOnANewDeviceMakesTheDefaultsAtOnce) {
    // remove() only returns false when the file is not there, so this works whether or not the
    // fixture has written it.
    std::filesystem::remove(platform::HostPath(OutputDir() + u"\\Settings\\Rules.dat"));
    std::filesystem::remove(platform::HostPath(OutputDir() + u"\\Settings\\Profiles.dat"));
    ToolResult matched = RunQuillctl({"match", "--from", "111", "--text", "hello"});
    EXPECT_EQ(matched.exitCode, 0) << matched.err;
    EXPECT_EQ(matched.out, "");
    ToolResult refreshed = RunQuillctl({"command", "CACHE_REFRESH"});  // still without a rule file
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.err;
    // That neither open waits for the missing files is checked where the
    // opens are counted (LogTest); here, that the defaults are made.
    EXPECT_EQ(RunQuillctl({"profile"}).out, "* 0 General\n  1 Home\n  2 Meeting\n  3 Outdoor\n  4 Sleep\n");
}

// A rule line holds 17 fields split by 16 bars: the action, five criteria fields, ten details and
// the profile mask. The listing prints the first sixteen fields and turns the mask into names, so
// 3, which is bits 0 and 1, is shown as General, Home. In the case with one bar too few, the field
// runs on over the line break, and the next line's "Hide|" supplies the sixteenth bar; that is why
// the break is shown as \n inside the rule.
TEST_F(QuillctlTest, RulesFlagsEveryRuleThatCanNeverActWithItsLine) {
    const std::string good = "Hide|||555|AND||||||||||||1\n";
    struct Case {
        const char* name;
        std::string file;
        // 0 when no rule has a fault, 1 as soon as one has, even if the others are good.
        int exitCode;
        std::string shown;  // in the plain listing
    } cases[] = {
        {"clean", good + "Reply|Family|||NOT|urgent|I am driving|30|||||||||3\n", 0,
         "rule 1 (line 2): Reply|Family|||NOT|urgent|I am driving|30|||||||||\n  profiles 3: General, Home\n"},
        {"byte-order mark", "\xEF\xBB\xBF" + good, 0, "rule 0 (line 1): Hide|||555|"},
        {"one \"|\" too many", good + "Hide|||555|AND|||||||||||||1\n", 1,
         "(line 2): Hide|||555|AND||||||||||||\n  profiles 0: none\n"
         "  cannot act: unreadable line: 17 \"|\" where 16 are expected\n  cannot act: in no profile\n"},
        {"one \"|\" too few", good + "Hide|||555|AND|||||||||||1\n" + good, 1,
         "(line 2): Hide|||555|AND|||||||||||1\\nHide|\n  profiles 0: none\n"
         "  cannot act: unreadable line: 15 \"|\" on the line where 16 are expected\n"},
        {"unknown action", good + "Hid|||555|AND||||||||||||1\n", 1,
         "(line 2): Hid|||555|AND||||||||||||\n  profiles 1: General\n  cannot act: unknown action \"Hid\"\n"},
        {"misspelt method", "Tone|||555|AND||a.wav|Repeat 5 times|||||||||1\n", 1,
         "(line 1): Tone|||555|AND||a.wav|Repeat 5 times|||||||||\n  profiles 1: General\n"
         "  cannot act: unknown method \"Repeat 5 times\" for Tone\n"},
        {"no criterion", good + good + "Hide||||AND||||||||||||1\n", 1, "(line 3): Hide||||AND||||||||||||\n"
         "  profiles 1: General\n  cannot act: no criterion\n"},
        {"profile not a number", "Hide|||555|AND||||||||||||all\n", 1,
         "(line 1): Hide|||555|AND||||||||||||\n  profiles 0: none\n"
         "  cannot act: unreadable line: the profile field \"all\" is not a number\n"},
    };
    for (const Case& c : cases) {
        // Each case replaces the whole file. Binary mode keeps the bytes as given, which the
        // byte-order mark and the line breaks depend on.
        std::ofstream(platform::HostPath(OutputDir() + u"\\Settings\\Rules.dat"), std::ios::binary) << c.file;
        ToolResult listed = RunQuillctl({"rules"});
        EXPECT_EQ(listed.exitCode, c.exitCode) << c.name << "\n" << listed.out << listed.err;
        EXPECT_NE(listed.out.find(c.shown), std::string::npos) << c.name << "\n" << listed.out;
        ToolResult json = RunQuillctl({"rules", "--json"});
        // Both forms must return the same code, so a script can rely on it whichever listing it
        // reads.
        EXPECT_EQ(json.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(json.out.front(), '[') << c.name;
    }
    // The file is still that of the last case, whose profile field is "all". It counts as mask 0,
    // which gives the second fault, "in no profile".
    ToolResult json = RunQuillctl({"rules", "--json"});
    EXPECT_NE(json.out.find("{\"position\": 0, \"line\": 1, \"action\": \"Hide\", \"category\": \"\", "
                            "\"contact\": \"\", \"phone\": \"555\", \"operator\": \"AND\""),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"details10\": \"\", \"profiles\": 0, \"profile_names\": [], \"warnings\": [], \"faults\": "
                            "[\"unreadable line: the profile field \\\"all\\\" is not a number\", \"in no profile\"]}]"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(RunQuillctl({"rules", "--bogus"}).exitCode, 2);
    // The engine was never asked.
    EXPECT_FALSE(EngineWindowExists());
}

// A rule file's terminal escapes are listed as text: the plain listing shows
// every control character escaped and leaves other letters as they are; the
// JSON listing escapes them as JSON does.
TEST_F(QuillctlTest, RulesShowsControlCharactersEscaped) {
    // The literal is split after \x07 because a hex escape takes in every hex digit that follows,
    // and the "e" of "eral" is one.
    std::ofstream(platform::HostPath(OutputDir() + u"\\Settings\\Profiles.dat"), std::ios::binary)
        << "Gen\x1b]0;owned\x07" "eral\n";
    // The bytes C2 9B are the UTF-8 form of the control character U+009B. The literal is split
    // before "2J" for the same reason as above, since 2 is a hex digit.
    std::ofstream(platform::HostPath(OutputDir() + u"\\Settings\\Rules.dat"), std::ios::binary)
        << "Hide|||555|AND|\x1b[31mred\xC2\x9B" "2J\x7F\tΩмир|||||||||||1\n";
    ToolResult listed = RunQuillctl({"rules"});
    EXPECT_EQ(listed.exitCode, 0) << listed.out << listed.err;
    // U+009B is listed by its code, \x9b, not as its two bytes, and the tab as \t, while the Greek
    // and Cyrillic letters pass unchanged. Control characters are no fault, so the exit code above
    // is 0.
    EXPECT_EQ(listed.out,
              "rule 0 (line 1): Hide|||555|AND|\\x1b[31mred\\x9b2J\\x7f\\tΩмир|||||||||||\n"
              "  profiles 1: Gen\\x1b]0;owned\\x07eral\n");
    ToolResult json = RunQuillctl({"rules", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    // JSON requires escapes only for control characters below U+0020, so ESC and the tab are
    // escaped while 7F and U+009B stay as raw bytes.
    EXPECT_NE(json.out.find("\"content\": \"\\u001b[31mred\xC2\x9B" "2J\x7F\\tΩмир\""), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"profile_names\": [\"Gen\\u001b]0;owned\\u0007eral\"]"), std::string::npos)
        << json.out;
}

// The desktop switches: on until set off, kept under the product's key, and
// read by the platform at the next bubble or sound.
TEST_F(QuillctlTest, DesktopShowsAndSetsTheSwitches) {
    ToolResult shown = RunQuillctl({"desktop"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, "DesktopNotifications on\nDesktopSound on\n");
    EXPECT_TRUE(DesktopNotificationsOn());

    ToolResult off = RunQuillctl({"desktop", "sound", "off"});
    EXPECT_EQ(off.exitCode, 0) << off.err;
    EXPECT_EQ(off.out, "DesktopSound off\n");
    // Off is stored as the number 0, and the platform's own reader must agree with it on the next
    // line.
    EXPECT_EQ(GetRegistryNum(DESKTOP_SOUND_VALUE), 0u);
    EXPECT_FALSE(DesktopSoundOn());
    EXPECT_EQ(RunQuillctl({"desktop", "notifications", "off"}).out, "DesktopNotifications off\n");
    EXPECT_EQ(RunQuillctl({"desktop", "notifications", "on"}).out, "DesktopNotifications on\n");
    // Sound is still off after notifications went off and on again, so setting one switch leaves
    // the other alone.
    EXPECT_EQ(RunQuillctl({"desktop"}).out, "DesktopNotifications on\nDesktopSound off\n");
    EXPECT_EQ(RunQuillctl({"desktop", "--json"}).out, "{\"DesktopNotifications\": true, \"DesktopSound\": false}\n");

    // These lack the state, give an unknown state and name an unknown switch. The first element
    // spells out its type so that the braces form an initializer list of vectors.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"desktop", "sound"}, {"desktop", "sound", "loud"}, {"desktop", "light", "on"}}) {
        EXPECT_EQ(RunQuillctl(wrong).exitCode, 2);
    }
    // The refused calls must not have changed the stored value, which was off before them.
    EXPECT_FALSE(DesktopSoundOn());
}

}  // namespace
}  // namespace quilltest
