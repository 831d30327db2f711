// The tools' answers to ordinary mistakes: each ends at once with its exit
// code and a message that names the fix, and none makes a device where the
// user mistyped its path. quillmodem with no device leaves the stack's
// message where the stack keeps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device/Registry.h"
#include "testsupport/DeviceProcesses.h"
#include "testsupport/TestDevice.h"

namespace quilltest {
namespace {

// Runs quillctl, quillphone and quillmodem with command lines that are wrong or cannot be carried
// out, and checks how each ends. A case is a row of data; Expect runs it through Run, which names
// the device under test in QUILLMOOR_DEVICE, and compares exit code and error text. In the tables
// exit code 1 goes with a well-formed command that the device's present state rules out, and 2
// with a command line that is itself wrong. The second test takes one device from a bare registry
// value to an installed system, so its groups of rows depend on their order.
struct Mistake {
    // Labels the row in failure output and takes no part in the comparison.
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    int exitCode;
    // Found anywhere in the error text, so a row may leave out the program's name in front and the
    // tail of a long list.
    std::string message;  // on standard error
};

class ToolMistakesTest : public DeviceTest {
protected:
    // A received message's bubble starts the phone's notifier, which runs
    // until it is closed.
    void TearDown() override { EndDeviceProcesses(device_.Root(), "quillphone", 0); }
    // Checks nothing itself, so a test can also use it to look at the output directly. The device
    // is separate from the fixture's root, which lets a case name a path where none exists.
    ToolResult Run(const char* program, const std::vector<std::string>& arguments, const std::string& device) {
        return RunTool(TestProgramDir() / program, arguments, device_.Root(), {"QUILLMOOR_DEVICE=" + device});
    }

    // Uses non-fatal checks only, so one failing row does not keep the rest of its table from
    // running.
    void Expect(const Mistake& m, const std::string& device) {
        ToolResult result = Run(m.program, m.arguments, device);
        EXPECT_EQ(result.exitCode, m.exitCode) << m.name << "\n" << result.err;
        EXPECT_NE(result.err.find(m.message), std::string::npos) << m.name << "\n" << result.err;
        // Having the right advice is not enough: an answer that also reports a timeout or a
        // "failed." step is refused, in each row.
        EXPECT_EQ(result.err.find("TimeOut"), std::string::npos) << m.name << "\n" << result.err;
        EXPECT_EQ(result.err.find("failed."), std::string::npos) << m.name << "\n" << result.err;
    }

    // An smstools spool with one received file in "incoming".
    std::filesystem::path SpoolWithMessage() {
        std::filesystem::path spool = device_.Root() / "spool";
        for (const char* name : {"incoming", "outgoing", "checked", "sent", "failed"}) {
            std::filesystem::create_directories(spool / name);
        }
        // The blank line ends the headers, so the message text is "hello". The stream is closed at
        // the end of the statement, before any tool looks at the file.
        std::ofstream(spool / "incoming" / "GSM1.abc") << "From: 3630111\nSent: 26-12-18 16:40:15\n\nhello";
        return spool;
    }
};

TEST_F(ToolMistakesTest, NoDeviceAtThePathIsToldAndNoneIsMade) {
    const std::string missing = (device_.Root() / "mistyped").string();
    // All three programs must give this same sentence with the full path, so a mistyped path can
    // be recognised in it.
    const std::string told = "no device at " + missing + ": run quillphone install";
    std::filesystem::path spool = SpoolWithMessage();
    // The two quillmodem rows cover both ways it is run here: once for a single RECEIVED event
    // with its file, and once on the spool without an event, where it must also end by itself
    // instead of staying up without a device.
    const Mistake mistakes[] = {
        {"rules", "quillctl", {"rules"}, 1, told},
        {"status", "quillctl", {"status"}, 1, told},
        {"match", "quillctl", {"match", "--from", "1", "--text", "x"}, 1, told},
        {"stop", "quillctl", {"stop"}, 1, told},
        {"list", "quillphone", {"list"}, 1, told},
        {"contacts list", "quillphone", {"contacts", "list", "--json"}, 1, told},
        {"notifications", "quillphone", {"notifications"}, 1, told},
        {"receive", "quillphone", {"receive", "--from", "1", "--text", "x"}, 1, told},
        {"smstools event", "quillmodem", {"--smstools", spool.string(), "RECEIVED", (spool / "incoming" / "GSM1.abc").string()}, 1, told},
        {"smstools running", "quillmodem", {"--smstools", spool.string(), "--poll", "0"}, 1, told},
    };
    for (const Mistake& m : mistakes) Expect(m, missing);
    // Checked after the whole table, so a tool that gave the right answer but created the
    // directory on the way still fails the test.
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The stack keeps the message for a delivery that can be done.
    EXPECT_TRUE(std::filesystem::exists(spool / "incoming" / "GSM1.abc"));

    // With --json the failure is JSON on standard output.
    ToolResult json = Run("quillctl", {"status", "--json"}, missing);
    // The JSON carries the sentence without the program's name, which is why the next check can
    // demand the same bytes from quillphone. The text is inserted unescaped, so this relies on a
    // device path without quotes or backslashes.
    EXPECT_EQ(json.out, "{\"error\": \"" + told + "\", \"exit_code\": 1}\n");
    EXPECT_EQ(Run("quillphone", {"list", "--json"}, missing).out, json.out);
}

TEST_F(ToolMistakesTest, AnInstalledDeviceRefusesWhatCannotBeDone) {
    const std::string device = device_.Root().string();
    // A device that some program used, without Quillmoor installed.
    ASSERT_EQ(platform::WriteRegistryText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Apps\\Quillmoor", u"CurrentProfile", u"0"),
              ERROR_SUCCESS);
    std::filesystem::path spool = SpoolWithMessage();
    // Cut off inside a word so that it fits both "on this device" and "on the device"; the modem
    // row asks for the full sentence.
    const std::string notInstalled = "Quillmoor is not installed on th";
    for (const Mistake& m : {
             Mistake{"start", "quillctl", {"start"}, 1, notInstalled},
             Mistake{"modem", "quillmodem", {"--smstools", spool.string(), "RECEIVED", (spool / "incoming" / "GSM1.abc").string()}, 1,
                     "Quillmoor is not installed on the device at " + device + ": run quillphone install"},
         }) {
        Expect(m, device);
    }
    // The refused delivery must leave the file in place; the delivery at the end of this test uses
    // the same one.
    EXPECT_TRUE(std::filesystem::exists(spool / "incoming" / "GSM1.abc"));

    // From here on the device is installed but its engine has never been started. The rows about
    // the engine, rules and profiles rely on exactly that state, so a start added before them
    // would change their answers.
    ASSERT_EQ(Run("quillphone", {"install"}, device).exitCode, 0);
    // In the row send --to 5 --text --json the text has no value. Were --json taken as the text, a
    // message would go out that nobody wrote, which the outbox and sent checks after the loop
    // would show. Likewise --tex must be refused and not be completed to --text.
    const Mistake mistakes[] = {
        {"engine never started", "quillctl", {"command", "HIDE_ALL"}, 1, "the engine is not running: run quillctl start"},
        {"match without engine", "quillctl", {"match", "--from", "1", "--text", "x"}, 1,
         "the engine is not running: run quillctl start"},
        {"rules before any start", "quillctl", {"rules"}, 1,
         "the system was never started on this device, so it has no rules or profiles yet: run quillctl start"},
        {"profile before any start", "quillctl", {"profile", "1"}, 1, "so it has no rules or profiles yet: run quillctl start"},
        {"lower-case word", "quillctl", {"command", "hide_all"}, 2, "unknown engine command hide_all; the commands are"},
        {"no word", "quillctl", {"command"}, 2, "command needs a WORD: CACHE_REFRESH, "},
        {"unknown command", "quillctl", {"bogus"}, 2, "unknown command bogus (the commands: start, stop,"},
        {"extra word", "quillctl", {"stop", "now"}, 2, "unexpected now (usage: quillctl stop)"},
        {"no such folder", "quillphone", {"list", "SMS/Nope"}, 2, "no folder SMS/Nope (the folders: SMS, SMS/Inbox,"},
        {"option as a value", "quillphone", {"send", "--to", "5", "--text", "--json"}, 2,
         "--text needs a value, and --json is an option (for that text write --text=--json)"},
        {"abbreviated option", "quillphone", {"send", "--to", "5", "--tex", "hi"}, 2, "unknown option --tex"},
        {"unknown option", "quillctl", {"pending", "--all"}, 2, "unknown option --all"},
        {"flag with a value", "quillctl", {"pending", "--json=yes"}, 2, "--json takes no value"},
        {"import without a file", "quillctl", {"import"}, 2, "no FILE (usage: quillctl import FILE"},
        {"import of two files", "quillctl", {"import", "a.xml", "b.xml"}, 2, "one FILE only"},
        {"import with an option for its file", "quillctl", {"import", "--format", "--json"}, 2,
         "--format needs a value, and --json is an option"},
        {"export to an unknown format", "quillctl", {"export", "out.xls", "--format", "xls"}, 2, "unknown format xls"},
        {"modem without a value", "quillmodem", {"--smstools"}, 2, "--smstools needs a value"},
    };
    for (const Mistake& m : mistakes) Expect(m, device);
    // Nothing was sent: the refused send left no message behind.
    EXPECT_EQ(Run("quillphone", {"list", "SMS/Outbox", "--json"}, device).out, "[]\n");
    // The outbox alone would not show a message that had already left, so the phone's own list of
    // sent messages has to be empty too.
    EXPECT_EQ(Run("quillphone", {"sent", "--json"}, device).out, "[]\n");

    // A refusal under --json is JSON on standard output.
    ToolResult unknownMessage = Run("quillphone", {"show", "0011", "--json"}, device);
    EXPECT_EQ(unknownMessage.exitCode, 1);
    EXPECT_EQ(unknownMessage.out, "{\"error\": \"no message 0011\", \"exit_code\": 1}\n");
    // With --json the plain message still goes to standard error, there with the program's name in
    // front.
    EXPECT_EQ(unknownMessage.err, "quillphone: no message 0011\n");

    // A quillmodem delivery while the system is out of service is done, and told.
    ToolResult delivered =
        Run("quillmodem", {"--smstools", spool.string(), "RECEIVED", (spool / "incoming" / "GSM1.abc").string()}, device);
    // The same command line ended with 1 before the install. Now the device can take the message,
    // so a stopped engine costs only the rules: the exit code is 0 and the loss is told as a
    // warning.
    EXPECT_EQ(delivered.exitCode, 0) << delivered.err;
    EXPECT_NE(delivered.err.find("warning: delivered without rules: "), std::string::npos) << delivered.err;
    EXPECT_NE(delivered.err.find("the system is out of service (run quillctl start)"), std::string::npos)
        << delivered.err;
}

// --help is the usage on standard output with exit code 0, for each tool and
// within a command's line; a bare tool still shows it on standard error.
TEST_F(ToolMistakesTest, HelpIsTheUsageOnStandardOutput) {
    // No device exists here, so help has to be answered before a tool looks for one, and asking
    // for it must not create one.
    const std::string missing = (device_.Root() / "none").string();
    // Each row needs at least one argument, because the failure text reads arguments[0]; the bare
    // call is therefore checked apart, after the loop.
    for (const auto& [program, arguments, start] :
         std::vector<std::tuple<const char*, std::vector<std::string>, std::string>>{
             {"quillctl", {"--help"}, "usage: quillctl COMMAND"},
             {"quillctl", {"match", "--help"}, "usage: quillctl COMMAND"},
             {"quillphone", {"--help"}, "usage: quillphone COMMAND"},
             {"quillphone", {"send", "--to", "1", "--help"}, "usage: quillphone COMMAND"},
             {"quillmodem", {"--help"}, "usage: quillmodem STACK"},
         }) {
        ToolResult result = Run(program, arguments, missing);
        EXPECT_EQ(result.exitCode, 0) << program << " " << arguments[0] << "\n" << result.err;
        // rfind from position 0 can match only at the very start, so anything printed before the
        // usage fails the check.
        EXPECT_EQ(result.out.rfind(start, 0), 0u) << program << "\n" << result.out;
        EXPECT_EQ(result.err, "") << program;
    }
    ToolResult bare = Run("quillctl", {}, missing);
    // Without arguments the same usage counts as a mistake: exit code 2, and on standard error.
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_EQ(bare.err.rfind("usage: quillctl COMMAND", 0), 0u) << bare.err;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace quilltest
