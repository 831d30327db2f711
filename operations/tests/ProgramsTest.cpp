// Programs that back up and export side by side, and a backup that is killed.
#include <random>
#include <set>

#include "operations/ArchiveRecord.h"
#include "operations/xBackup.h"
#include "operations/xExport.h"
#include "operations/xRestore.h"
#include "platform/base/Utf.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/operations/OperationsFixture.h"

namespace {

using namespace opstest;
namespace fs = std::filesystem;

// Starts worker programs that back up or export the same message store as the test process, then
// checks the indexes, archive and exported files left on disk. The entry ids returned when the
// messages are made serve twice, as the expected index contents and as the keys for deletion. The
// tests delete their messages before restoring, so what comes back has to come from the archive.
class ProgramsTest : public OperationsTest {
protected:
    // Subjects are unique across folders and counts, such as "SMS/A #3", so they can identify a
    // message after a restore. Senders are not: message 3 of every folder comes from +361003.
    std::vector<Bytes> Fill(std::u16string_view path, int count) {
        std::vector<Bytes> ids;
        for (int i = 0; i < count; ++i) {
            SampleMessage sample;
            sample.subject = std::u16string(path) + u" #" + platform::FromUtf8(std::to_string(i));
            sample.senderEmail = u"+36" + platform::FromUtf8(std::to_string(1000 + i));
            sample.body = Utf16Bytes(sample.subject);
            ids.push_back(AddMessage(Session(), path, sample));
        }
        return ids;
    }
    std::unique_ptr<quilltest::ChildProcess> Start(const std::string& command, const std::string& path) {
        return std::make_unique<quilltest::ChildProcess>(quilltest::TestProgramDir() / "operations_worker",
                                                         std::vector<std::string>{command, path});
    }
    std::vector<EntryRecord> IndexEntries(std::u16string_view dir) {
        std::string bytes = ReadHostFile(Host(u"\\Out\\" + std::u16string(dir) + u"\\Messages.ndx"));
        return ParseEntryIndex(
            std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
    }
    // Every index entry names a whole record that carries its entry id.
    void ExpectIndexNamesWholeRecords() {
        // The archive is read before the index, so call this only while no program is writing. An
        // entry added between the two reads could point past the archive bytes held here.
        std::string archive = Archive();
        for (const EntryRecord& entry : IndexEntries(u"smsBackup")) {
            // This must hold before the subtraction below, which is unsigned and would wrap for an
            // offset past the end.
            ASSERT_LT(entry.offset, archive.size());
            MemoryCursor cursor(std::span<const BYTE>(
                reinterpret_cast<const BYTE*>(archive.data()) + entry.offset, archive.size() - entry.offset));
            ArchiveRecord record;
            ASSERT_TRUE(DecodeRecord(cursor, record)) << entry.offset;
            EXPECT_TRUE(
                std::equal(entry.id.begin(), entry.id.end(), record.entryId.begin(), record.entryId.end()));
        }
    }
    void DeleteAll(std::u16string_view path, const std::vector<Bytes>& ids) {
        for (const Bytes& id : ids) DeleteMessage(Session(), path, id);
    }
};

TEST_F(ProgramsTest, BackupsAndExportsSideBySideLoseNothing) {
    std::vector<Bytes> a = Fill(u"SMS/A", 150), b = Fill(u"SMS/B", 150);
    {
        // All three start before the first wait, so they can overlap. Only the first is given
        // SMS/A, so it alone must bring that folder into both indexes, while the other two split
        // the work on SMS/B.
        auto first = Start("both", "SMS/A");
        auto second = Start("backup-each", "SMS/B");
        auto third = Start("export", "SMS/B");
        for (auto* worker : {first.get(), second.get(), third.get()})
            ASSERT_EQ(worker->WaitExit(std::chrono::seconds(120)), 0);
    }
    std::set<Bytes> expected(a.begin(), a.end());
    expected.insert(b.begin(), b.end());
    for (std::u16string_view dir : {u"smsBackup", u"smsExport"}) {
        std::set<Bytes> indexed;
        for (const EntryRecord& entry : IndexEntries(dir)) indexed.emplace(entry.id.begin(), entry.id.end());
        EXPECT_EQ(indexed, expected) << platform::ToUtf8(dir);
        // The set hides an id that was indexed twice, so the raw entry count must be 300 as well.
        EXPECT_EQ(IndexEntries(dir).size(), expected.size());
    }
    std::string folders = Folders();
    // Either folder may be recorded first, depending on which program gets there, but each must
    // appear exactly once.
    EXPECT_TRUE(folders == "SMS/A\nSMS/B\n" || folders == "SMS/B\nSMS/A\n") << folders;
    ExpectIndexNamesWholeRecords();
    for (std::u16string_view dir : {u"A", u"B"}) {
        int files = 0;
        for (const auto& entry :
             fs::directory_iterator(Host(u"\\Out\\smsExport\\SMS\\" + std::u16string(dir)))) {
            std::string text = ReadHostFile(entry.path());
            EXPECT_EQ(text.find("From: "), 0u);
            // Subjects and bodies never contain this text, so a second hit would mean two messages
            // ended up in one file.
            EXPECT_EQ(text.find("From: ", 1), std::string::npos) << entry.path();
            ++files;
        }
        EXPECT_EQ(files, 150);
    }

    DeleteAll(u"SMS/A", a);
    DeleteAll(u"SMS/B", b);
    EXPECT_EQ(RestoreMessages(1), 300u);
}

// A program that holds its backup and export open (the organizer while the
// user picks messages) keeps no other program waiting.
TEST_F(ProgramsTest, AnOpenBackupKeepsNoOtherProgramWaiting) {
    std::vector<Bytes> mine = Fill(u"SMS/Mine", 20), theirs = Fill(u"SMS/Theirs", 20);
    BeginBackup(0);
    BeginExport();
    for (int i = 0; i < 10; ++i) {
        auto message = ReadMessage(Session(), mine[i], u"SMS/Mine");
        EXPECT_EQ(BackupMessage(*message), 1u);
        EXPECT_EQ(ExportMessage(*message), 1u);
    }
    auto worker = Start("both", "SMS/Theirs");
    EXPECT_EQ(worker->WaitExit(std::chrono::seconds(60)), 0);
    // The worker has added its 20 messages since the last write here, so the open backup and
    // export must continue correctly on files that grew in the meantime.
    for (int i = 10; i < 20; ++i) {
        auto message = ReadMessage(Session(), mine[i], u"SMS/Mine");
        EXPECT_EQ(BackupMessage(*message), 1u);
        EXPECT_EQ(ExportMessage(*message), 1u);
    }
    EndExport();
    EndBackup();
    EXPECT_EQ(IndexEntries(u"smsBackup").size(), 40u);
    EXPECT_EQ(IndexEntries(u"smsExport").size(), 40u);
    ExpectIndexNamesWholeRecords();
    DeleteAll(u"SMS/Mine", mine);
    DeleteAll(u"SMS/Theirs", theirs);
    EXPECT_EQ(RestoreMessages(1), 40u);
}

TEST_F(ProgramsTest, AKilledBackupLeavesAnArchiveThatWorks) {
    std::vector<Bytes> ids = Fill(u"SMS/Inbox", 200);
    std::mt19937 random(std::random_device{}());
    // The rounds share one archive, so each worker starts from what the previous kill left behind.
    for (int round = 0; round < 6; ++round) {
        // Kill at a random size of Messages.dat, from the middle of the run on.
        std::uintmax_t before = fs::exists(Host(u"\\Out\\smsBackup\\Messages.dat"))
                                    ? fs::file_size(Host(u"\\Out\\smsBackup\\Messages.dat"))
                                    : 0;
        std::uintmax_t threshold = before + random() % 6000;
        auto worker = Start("backup-each", "SMS/Inbox");
        quilltest::WaitUntil([&] {
            // The file may not exist yet in the first round; the error code overload keeps polling
            // instead of throwing.
            std::error_code error;
            std::uintmax_t size = fs::file_size(Host(u"\\Out\\smsBackup\\Messages.dat"), error);
            // A worker with little left to add may finish below the threshold, and its exit then
            // ends the wait.
            return (!error && size >= threshold) ||
                   worker->WaitExit(std::chrono::milliseconds(0)).has_value();
        });
        worker->Kill();

        xBackup opened(0);  // the archive opens
        opened.Close();
        ExpectIndexNamesWholeRecords();
    }
    std::vector<EntryRecord> indexedBefore = IndexEntries(u"smsBackup");

    BeginBackup(0);
    DWORD added = 0;
    WalkAllMessages(Session(), [&](qMsg& message) { added += BackupMessage(message); });
    EndBackup();
    // Messages already indexed must add nothing: with 130 entries left by the killed runs, this
    // run must add exactly 70.
    EXPECT_EQ(added + indexedBefore.size(), 200u);
    ExpectIndexNamesWholeRecords();

    DeleteAll(u"SMS/Inbox", ids);
    EXPECT_EQ(RestoreMessages(0), 200u);
    // The restored count alone could include the same message twice; 200 different subjects rule
    // that out.
    std::set<std::u16string> subjects;
    WalkAllMessages(Session(), [&](qMsg& message) { subjects.insert(message.Subject().value_or(u"")); });
    EXPECT_EQ(subjects.size(), 200u);
}

}  // namespace
