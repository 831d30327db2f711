// Each message is exported and archived once: an EXPORT_ALL killed part way
// and run again, and a rule's Export or Backup racing EXPORT_ALL or
// BACKUP_ALL, write no message twice.
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include "foundation/OwnedFile.h"
#include "foundation/Settings.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"
#include "operations/ArchiveRecord.h"
#include "store/xEntryID.h"
#include "tests/PhoneFixture.h"
#include "testsupport/CaseName.h"

namespace quilltest {
namespace {

using namespace std::chrono_literals;

std::filesystem::path ExportFolder(const std::u16string& below) {
    return platform::HostPath(OutputDir() + u"\\smsExport\\" + below);
}

// How many export text files under the folder name each subject.
std::map<std::string, int> SubjectCounts(const std::filesystem::path& folder) {
    std::map<std::string, int> counts;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("Subject: ", 0) == 0) ++counts[line.substr(9)];
        }
    }
    return counts;
}

std::size_t TextFiles(const std::filesystem::path& folder) {
    std::size_t count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().extension() == ".txt") ++count;
    }
    return count;
}

class ExportOnceTest : public EngineTest {};

TEST_F(ExportOnceTest, AnExportKilledPartWayWritesNoMessageAgain) {
    // Fewer than the 8,000 messages that first showed the fault; enough for
    // the kills to land in the middle of the run.
    constexpr int kMessages = 1500;
    AddMessages(u"SMS/Inbox", kMessages,
                [](int i) { return TestMessage{u"111", u"m" + platform::FromUtf8(std::to_string(i))}; });
    std::filesystem::path inbox = ExportFolder(u"SMS\\Inbox");
    int kills = KillCommandPartWay("EXPORT_ALL", kMessages, [&] { return TextFiles(inbox); });
    EXPECT_EQ(kills, 3);
    StartEngineProcess();
    EXPECT_TRUE(Command(u"EXPORT_ALL").ends_with(u" messages exported successfully."));
    std::map<std::string, int> counts = SubjectCounts(inbox);
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(kMessages));
    // The journal tells the next export which messages of a group a kill
    // left written but not entered, and which text files it left cut short
    // or empty: every group has one, so no message is written twice and no
    // empty text file stays.
    for (const auto& [subject, count] : counts) EXPECT_EQ(count, 1) << subject;
    for (const auto& entry : std::filesystem::directory_iterator(inbox)) {
        EXPECT_GT(entry.file_size(), 0u) << entry.path();
    }
}

// The records of Messages.dat, read one after another from its start.
std::size_t ArchiveRecords() {
    OwnedFile owned(std::fopen(platform::HostPath(OutputDir() + u"\\smsBackup\\Messages.dat").c_str(), "rb"));
    if (!owned) return 0;
    std::FILE* file = owned.get();
    std::fseek(file, 0, SEEK_END);
    auto size = static_cast<std::uint64_t>(std::ftell(file));
    std::size_t count = 0;
    FileCursor cursor(file, 0, size);
    ArchiveRecord record;
    while (cursor.Left() > 0 && DecodeRecord(cursor, record)) ++count;
    return count;
}

std::size_t ArchiveIndexEntries() {
    std::error_code ignored;
    auto size = std::filesystem::file_size(platform::HostPath(OutputDir() + u"\\smsBackup\\Messages.ndx"), ignored);
    return ignored ? 0 : static_cast<std::size_t>(size) / (LEN_ENTRYID + 8);
}

// The number of messages a bulk command's answer reports.
std::size_t CountIn(std::u16string_view answer) {
    std::size_t count = 0;
    for (char16_t c : answer) {
        if (c >= u'0' && c <= u'9') count = count * 10 + static_cast<std::size_t>(c - u'0');
    }
    return count;
}

struct Race {
    const char* name;
    std::u16string action;
    std::u16string command;
};

void PrintTo(const Race& race, std::ostream* out) { *out << race.name; }

class RuleRacingBulkTest : public PhoneTest, public ::testing::WithParamInterface<Race> {};

// A rule's Export or Backup on incoming messages while EXPORT_ALL or
// BACKUP_ALL walks the inbox, again and again, and meets them too: no
// message is exported or archived twice.
TEST_P(RuleRacingBulkTest, NoMessageIsTakenTwice) {
    const Race& race = GetParam();
    WriteRules({{{race.action, u"", u"", u"+3611", u"AND", u""}, 1}});
    Control(u"CACHE_REFRESH");
    // A short walk reaches the incoming messages at the end of the inbox
    // soon, often before their rule does: more races than a long one.
    constexpr int kMessages = 100;
    AddMessages(u"SMS/Inbox", kMessages,
                [](int i) { return TestMessage{u"+3611", u"m" + platform::FromUtf8(std::to_string(i))}; });
    constexpr int kReceivers = 4;
    constexpr int kEach = 6;
    std::vector<std::unique_ptr<ChildProcess>> receivers;
    for (int r = 0; r < kReceivers; ++r) {
        std::string script = "i=0; while [ $i -lt " + std::to_string(kEach) +
                             " ]; do \"$0\" receive --from +3611 --text \"r$1-$i\" >/dev/null 2>&1; "
                             "i=$((i + 1)); done";
        receivers.push_back(std::make_unique<ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", script, (ProgramDir() / "quillphone").string(),
                                                std::to_string(r)}));
    }
    auto receiving = [&] {
        for (auto& receiver : receivers) {
            if (!receiver->WaitExit(0ms)) return true;
        }
        return false;
    };
    std::size_t takenByWalks = 0;
    do {
        std::u16string answer = Command(race.command);
        EXPECT_TRUE(answer.ends_with(u"successfully.") || answer.ends_with(u" messages)"));
        takenByWalks += CountIn(answer);
    } while (receiving());
    for (auto& receiver : receivers) EXPECT_EQ(receiver->WaitExit(60s), std::optional<int>(0));
    // Beyond the messages that were there before, the walks took incoming
    // ones before their rule came to them: the rule's own Export or Backup
    // then met a message already taken, so the two did race.
    EXPECT_GT(takenByWalks, static_cast<std::size_t>(kMessages));
    Command(race.command);
    constexpr std::size_t kAll = kMessages + kReceivers * kEach;
    if (race.action == u"Export") {
        std::map<std::string, int> counts = SubjectCounts(ExportFolder(u"SMS\\Inbox"));
        EXPECT_EQ(counts.size(), kAll);
        for (const auto& [subject, count] : counts) EXPECT_EQ(count, 1) << subject;
    } else {
        EXPECT_EQ(ArchiveIndexEntries(), kAll);
        EXPECT_EQ(ArchiveRecords(), kAll);
    }
}

INSTANTIATE_TEST_SUITE_P(Races, RuleRacingBulkTest,
                         ::testing::Values(Race{"Export", u"Export", u"EXPORT_ALL"},
                                           Race{"Backup", u"Backup", u"BACKUP_ALL"}),
                         quilltest::CaseName());

}  // namespace
}  // namespace quilltest
