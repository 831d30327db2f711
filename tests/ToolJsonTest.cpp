// The tools' JSON as scripts read it, byte for byte: each command's fields,
// their order, their types and the escaping of their texts. The phone's
// messaging and contacts commands need no engine, so none is started.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/base/Json.h"
#include "testsupport/DeviceProcesses.h"
#include "testsupport/TestDevice.h"

namespace quilltest {
namespace {

// Runs quillphone as a separate process against a temporary device and compares what it prints
// with literal JSON. SetUp installs the device, Quillphone runs one command line, and Out adds the
// demand that it succeeded. Whole-output comparisons pin spacing, field order and the closing
// newline; parsing pulls out values that cannot be known beforehand, the entry id and the time,
// which are then spliced into the expected text. Within a test the commands build on the state
// that earlier ones left on the device, so their order matters.
class ToolJsonTest : public DeviceTest {
protected:
    void SetUp() override { ASSERT_EQ(Quillphone({"install"}).exitCode, 0); }
    // A received message's bubble starts the phone's notifier, which runs
    // until it is closed.
    void TearDown() override { EndDeviceProcesses(device_.Root(), "quillphone", 0); }

    ToolResult Quillphone(const std::vector<std::string>& arguments) {
        return RunTool(TestProgramDir() / "quillphone", arguments, device_.Root());
    }
    // The output of a command that must succeed.
    std::string Out(const std::vector<std::string>& arguments) {
        ToolResult result = Quillphone(arguments);
        // A non-fatal check, because a fatal GoogleTest assertion cannot be used in a function
        // that returns a value. After a failure the output is still returned and the caller goes
        // on with it.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }
};

TEST_F(ToolJsonTest, MessagingCommandsWriteTheirFieldsInOrder) {
    const std::string from = "Ann \"A\" \\ <+361>";
    const std::string text = "q\"\\\n\t\x01\xC3\xA9\xF0\x9F\x98\x80";
    std::optional<platform::Json> received =
        platform::ParseJson(Out({"receive", "--from", from, "--text", text, "--json"}));
    ASSERT_TRUE(received);
    const std::string id = (*received)["entryid"];
    // Fatal, since the id goes into every later command and expected text of this test.
    ASSERT_EQ(id.size(), 32u);

    // This writes the parsed value out again, so it pins the fields, their order and their types,
    // but not the spacing that receive itself printed. The list output below is compared raw.
    EXPECT_EQ(platform::JsonLine(*received),
              R"({"entryid": ")" + id + R"(", "handled": false, "removed": false, "folder": "SMS/Inbox", "sent": 0})");
    // The delivery time, in ISO 8601 (UTC, milliseconds).
    std::string listed = Out({"list", "--json"});
    std::optional<platform::Json> messages = platform::ParseJson(listed);
    ASSERT_TRUE(messages && messages->size() == 1) << listed;
    const std::string time = (*messages)[0]["time"];
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(20\d\d-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << time;
    EXPECT_EQ(listed, R"([{"entryid": ")" + id + R"(", "folder": "SMS/Inbox", "from": "Ann \"A\" \\ <+361>", )"
                      R"("text": "q\"\\\n\t\u0001)" "\xC3\xA9\xF0\x9F\x98\x80" R"(", "read": false, "time": ")" + time +
                      "\"}]\n");
    EXPECT_EQ((*platform::ParseJson(Out({"show", id, "--json"})))["time"], time);
    EXPECT_EQ(Out({"read", id, "--json"}), R"({"entryid": ")" + id + R"(", "read": true, "changed": true})" "\n");
    // Marking a read message again still succeeds: "read" gives the state after the command,
    // "changed" whether this call altered it.
    EXPECT_EQ(Out({"read", id, "--json"}), R"({"entryid": ")" + id + R"(", "read": true, "changed": false})" "\n");
    EXPECT_EQ(Out({"delete", id, "--json"}), R"({"entryid": ")" + id + R"(", "deleted": true})" "\n");
    EXPECT_EQ(Out({"list", "--json"}), "[]\n");
}

TEST_F(ToolJsonTest, ContactsCommandsWriteEveryFieldInOrder) {
    // Fields without a value are written as empty strings, not left out. The text serves three
    // times: as the output of add, inside brackets as the output of list, and as the field count
    // an imported contact must have.
    const std::string contact =
        R"({"id": 1, "categories": "a,b", "title": "", "first_name": ")" "\xC3\x84" R"(\"x", "middle_name": "", )"
        R"("last_name": "L\\", "suffix": "", "mobile_telephone_number": "+36 1", "home_telephone_number": "", )"
        R"("home2_telephone_number": "", "home_fax_number": "", "business_telephone_number": "", )"
        R"("business2_telephone_number": "", "business_fax_number": "", "assistant_telephone_number": "", )"
        R"("car_telephone_number": "", "pager_number": "", "radio_telephone_number": ""})";
    EXPECT_EQ(Out({"contacts", "add", "--first", "\xC3\x84\"x", "--last", "L\\", "--mobile", "+36 1", "--categories",
                   "a,b", "--json"}),
              contact + "\n");
    EXPECT_EQ(Out({"contacts", "list", "--json"}), "[" + contact + "]\n");
    EXPECT_EQ(Out({"contacts", "remove", "1", "--json"}), "{\"id\": 1, \"removed\": true}\n");

    std::filesystem::path cards = device_.Root() / "cards.vcf";
    // The stray text is the fifth line, after the four lines of the card, which is where the
    // expected problem "line": 5 comes from. The temporary stream closes at the end of the
    // statement, so the file is complete before the import reads it.
    std::ofstream(cards) << "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Anna\nEND:VCARD\nstray \"text\"\n";
    std::string out = Out({"contacts", "import", cards.string(), "--json"});
    std::optional<platform::Json> imported = platform::ParseJson(out);
    ASSERT_TRUE(imported) << out;
    // Parsing and rewriting must give back the same bytes, which pins the report's spacing and
    // escaping without spelling out all its fields.
    EXPECT_EQ(platform::JsonLine(*imported) + "\n", out);
    EXPECT_EQ(platform::JsonLine((*imported)["problems"]), R"([{"line": 5, "message": "text outside a card"}])");
    ASSERT_EQ((*imported)["imported"].size(), 1u) << out;
    const platform::Json& anna = (*imported)["imported"][0];
    // Contact 1 was removed above, and its id is not given to the next contact.
    EXPECT_EQ(anna["id"], 2);
    EXPECT_EQ(anna["first_name"], "Anna");
    EXPECT_EQ(anna.size(), platform::ParseJson(contact)->size());
}

// Host paths are bytes: one that is not UTF-8 is written with U+FFFD, and a
// quote in it is escaped, so the report stays JSON.
TEST_F(ToolJsonTest, InstallReportOnADevicePathThatIsNotUtf8StaysJson) {
    // The byte 0xFF cannot occur in valid UTF-8, yet a Linux file name may hold it.
    std::filesystem::path odd = device_.Root() / "odd\xFF\"device";
    std::filesystem::create_directories(odd);
    // env replaces any QUILLMOOR_DEVICE it was started with, so quillphone gets the odd path
    // whatever device RunTool sets up.
    ToolResult installed = RunTool("/usr/bin/env",
                                   {"QUILLMOOR_DEVICE=" + odd.string(), (TestProgramDir() / "quillphone").string(),
                                    "install", "--json"},
                                   device_.Root());
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    std::optional<platform::Json> report = platform::ParseJson(installed.out);
    ASSERT_TRUE(report) << installed.out;
    // Parsing has already undone the escape of the quote, so here it stands bare; only the byte
    // 0xFF differs from the real path.
    EXPECT_EQ((*report)["device"], (device_.Root() / "odd\xEF\xBF\xBD\"device").string());
    EXPECT_EQ((*report)["installed"].size(), 5u) << installed.out;
}

}  // namespace
}  // namespace quilltest
