// A fatal error ends the program at once, whatever it holds: an engine in the
// middle of a bulk backup or export, the SMS transport in the middle of a
// rule client's Backup rule. Nothing it held is saved, no wait is left
// hanging, and a transport whose rule client ended it says so.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "foundation/Settings.h"
#include "platform/base/Clock.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"
#include "store/xEntryID.h"
#include "tests/PhoneFixture.h"
#include "tools/phone/RuleClientHost.h"

namespace quilltest {
namespace {

using namespace std::chrono_literals;

constexpr char kSender[] = "Anna <+3630111>";
constexpr char16_t kNumber[] = u"+3630111";

std::filesystem::path OutputPath(const std::u16string& below) { return platform::HostPath(OutputDir() + below); }

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// An archive whose index holds MAX_ENTRYID entries (none of them a message of
// the store) and whose folder list knows the inbox already, so that backing
// up one more message of the inbox changes neither file but overflows the
// index.
void FillArchive() {
    std::mt19937 random(20);
    std::string index;
    for (DWORD n = 0; n < MAX_ENTRYID; ++n) {
        for (int i = 0; i < 16; ++i) index += static_cast<char>(random());
        index += std::string(8, '\0');
    }
    WriteBytes(OutputPath(u"\\smsBackup\\Messages.ndx"), index);
    WriteBytes(OutputPath(u"\\smsBackup\\Folders.dat"), "SMS/Inbox\n");
    WriteBytes(OutputPath(u"\\smsBackup\\Messages.dat"), "");
}

// The archive's index and folder list, and the export index.
struct ListFiles {
    std::string archiveIndex, folders, exportIndex;
    static ListFiles Now() {
        return {FileBytes(OutputPath(u"\\smsBackup\\Messages.ndx")), FileBytes(OutputPath(u"\\smsBackup\\Folders.dat")),
                FileBytes(OutputPath(u"\\smsExport\\Messages.ndx"))};
    }
    bool operator==(const ListFiles&) const = default;
};

class FatalEndTest : public EngineTest {
protected:
    // The command makes the engine fail: it must end within 2 s of the
    // failure (`failingCall` is the time the failing call itself takes), with the
    // list files as they were, and the waiting quillctl must end too.
    void ExpectCommandEndsTheEngine(const std::string& word, std::chrono::milliseconds failingCall = 0ms) {
        std::filesystem::path errors = device_.Root() / "engine.err";
        ChildProcess& engine = StartEngineProcess({}, errors);
        ListFiles before = ListFiles::Now();
        // quillctl waits for the answer only after the engine has ended (its
        // send returns then), so no answer can come: its wait passes at once.
        ChildProcess tool("/bin/sh", {"-c", std::string(platform::PASSING_WAITS_VARIABLE) +
                                                "=pass exec \"$0\" command \"$1\" >/dev/null 2>&1",
                                      (ProgramDir() / "quillctl").string(), word});
        EXPECT_EQ(engine.WaitExit(failingCall + 2s), std::optional<int>(0)) << FileBytes(errors);
        EXPECT_TRUE(tool.WaitExit(5s).has_value()) << "quillctl still waits";
        EXPECT_TRUE(before == ListFiles::Now());
        // The request that failed started no engine beside the ended one.
        EXPECT_FALSE(EngineWindowExists());
    }
};

TEST_F(FatalEndTest, AnExportThatCannotMakeItsFolderEndsTheEngineAtOnce) {
    AddMessage(u"SMS/Inbox", {u"111", u"a"});
    // The folder of the inbox's export files is a file.
    WriteBytes(OutputPath(u"\\smsExport\\SMS\\Inbox"), "in the way");
    // Its text file cannot be made: MyCreateFile tries for 3 s first.
    ExpectCommandEndsTheEngine("EXPORT_ALL", 3s);
}

TEST_F(FatalEndTest, ABackupIntoAFullArchiveEndsTheEngineAtOnce) {
    AddMessage(u"SMS/Inbox", {u"111", u"a"});
    FillArchive();
    ExpectCommandEndsTheEngine("BACKUP_ALL");
}

class FatalEndPhoneTest : public PhoneTest {};

// The rule client ends the transport's process in a Backup rule; the
// transport reports it with its own exit code and the message stays in the
// inbox, where the transport delivered it.
TEST_F(FatalEndPhoneTest, ARuleClientEndingTheTransportIsReportedAsAFailure) {
    WriteRules({{{u"Backup", u"", u"", kNumber, u"AND", u"", u"", u"", u""}, 1}});
    Control(u"CACHE_REFRESH");
    FillArchive();
    ListFiles before = ListFiles::Now();
    auto started = std::chrono::steady_clock::now();
    ToolResult result = RunQuillphone({"receive", "--from", kSender, "--text", "full", "--json"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(result.exitCode, phone::kRuleClientEndedExitCode) << result.err;
    EXPECT_NE(result.err.find("MAX_ENTRYID exeed."), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("ended the program"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(before == ListFiles::Now());
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{"full"});
}

// More matching rules than the mailbox's ring has slots: the rule client
// cannot read its answer and ends the process, which is no success either.
TEST_F(FatalEndPhoneTest, TooManyMatchingRulesAreReportedAsAFailure) {
    // Each rule has a text condition of its own that the message holds.
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The rules hold views of their texts.
    std::vector<std::u16string> contents;
    for (std::size_t i = 0; contents.size() < 51; ++i) {
        contents.push_back(platform::FromUtf8(i < text.size() ? text.substr(i, 1) : text.substr(i - text.size(), 2)));
    }
    std::vector<TestRule> rules;
    for (const std::u16string& content : contents) {
        rules.push_back({{u"Tone", u"", u"", kNumber, u"AND", content, u"", u"", u""}, 1});
    }
    WriteRules(rules);
    Control(u"CACHE_REFRESH");
    ToolResult result = RunQuillphone({"receive", "--from", kSender, "--text", text, "--json"});
    EXPECT_EQ(result.exitCode, phone::kRuleClientEndedExitCode) << result.err;
    EXPECT_NE(result.err.find("ended the program"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(TextsIn("SMS/Inbox"), std::vector<std::string>{text});
}

}  // namespace
}  // namespace quilltest
