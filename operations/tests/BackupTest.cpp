/*
 * Runs backups of messages in test stores and reads the archive, the entry index and the folder
 * list back to see what they hold. AddMessage gives an entry id, ReadMessage turns it into a copy,
 * and the copy goes through BeginBackup, BackupMessage and EndBackup, or BackupAll handles the
 * stores at once. The tests expect a new message to append a record and an index entry, and a
 * known one to be updated where it stands.
 */
#include "operations/ArchiveRecord.h"
#include "operations/xBackup.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/TestClock.h"
#include "testsupport/operations/OperationsFixture.h"

namespace {

using namespace opstest;

class BackupTest : public OperationsTest {
protected:
    // Ends the backup before returning, so the tests read the files of a finished run. The result
    // is 1 for a message new to the index and 0 for one already there.
    DWORD BackupOne(const Bytes& id, std::u16string_view path) {
        BeginBackup(0);
        DWORD added = BackupMessage(*ReadMessage(Session(), id, path));
        EndBackup();
        return added;
    }
    // The index as (offset, mark) per entry.
    std::vector<std::pair<DWORD, DWORD>> IndexEntries() {
        // The span below borrows these bytes, so they need a name of their own until parsing is
        // done.
        std::string bytes = Index();
        std::vector<EntryRecord> entries =
            ParseEntryIndex(std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
        std::vector<std::pair<DWORD, DWORD>> result;
        for (const EntryRecord& entry : entries) result.emplace_back(entry.offset, entry.mark);
        return result;
    }
    // Decodes from `offset` to the archive's end; records after the wanted one do no harm, since
    // decoding stops where the record does. `offset` must not be beyond the archive's size, or the
    // unsigned length wraps. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    ArchiveRecord RecordAt(DWORD offset) {
        std::string bytes = Archive();
        MemoryCursor cursor(std::span<const BYTE>(reinterpret_cast<const BYTE*>(bytes.data()) + offset,
                                                  bytes.size() - offset));
        ArchiveRecord record;
        EXPECT_TRUE(DecodeRecord(cursor, record));
        return record;
    }
};

SampleMessage Sms(std::u16string text, std::u16string from) {
    SampleMessage sample;
    sample.subject = text;
    sample.senderEmail = from;
    // Two bytes for each UTF-16 unit: "first" gives 10.
    sample.size = static_cast<DWORD>(text.size() * 2);
    sample.body = Utf16Bytes(text);
    return sample;
}

TEST_F(BackupTest, FirstBackupCreatesTheFilesWithOffsetsAtTheEnd) {
    Bytes a = AddMessage(Session(), u"SMS/Inbox", Sms(u"first", u"555"));
    Bytes b = AddMessage(Session(), u"SMS/Sent Items", Sms(u"second", u"666"));
    EXPECT_EQ(BackupAll(0), 2u);

    // The folder index is the folder's place in the folder list, from 0: the inbox is 0 and the
    // sent items are 1, as the list checked at the end shows.
    Bytes recordA = EncodeRecord(*ReadMessage(Session(), a, u"SMS/Inbox"), 0);
    Bytes recordB = EncodeRecord(*ReadMessage(Session(), b, u"SMS/Sent Items"), 1);
    std::string expected(recordA.begin(), recordA.end());
    expected.append(recordB.begin(), recordB.end());
    EXPECT_EQ(Archive(), expected);
    // The second record starts where the first ends, so its offset is the first one's size.
    EXPECT_EQ(IndexEntries(), (std::vector<std::pair<DWORD, DWORD>>{{0, 1}, {recordA.size(), 1}}));
    std::string index = Index();
    EXPECT_EQ(index.substr(0, 16), std::string(a.begin(), a.end()));
    EXPECT_EQ(Folders(), "SMS/Inbox\nSMS/Sent Items\n");
}

TEST_F(BackupTest, ASecondBackupUpdatesFolderAndFlagsInPlace) {
    Bytes a = AddMessage(Session(), u"SMS/Inbox", Sms(u"hello", u"555"));
    EXPECT_EQ(BackupOne(a, u"SMS/Inbox"), 1u);
    std::string before = Archive();
    EXPECT_EQ(BackupOne(a, u"SMS/Inbox"), 0u);
    EXPECT_EQ(Archive(), before);  // unchanged message: the same bytes

    // Read in the meantime and seen in another folder: the record follows.
    auto message = ReadMessage(Session(), a, u"SMS/Archive");
    message->SetMessageFlags(message->MessageFlags() | MSGFLAG_READ);
    // BackupOne would read the message again and lose the flag set above, so the steps are written
    // out here.
    BeginBackup(0);
    EXPECT_EQ(BackupMessage(*message), 0u);
    EndBackup();
    // Folder index and flags have a fixed width, so they can be overwritten without moving
    // anything; a second record would show as a larger file.
    EXPECT_EQ(Archive().size(), before.size());
    ArchiveRecord record = RecordAt(0);
    // "SMS/Archive" is the second folder the backup has met, hence 1.
    EXPECT_EQ(record.folderIndex, 1u);
    EXPECT_EQ(record.messageFlags & MSGFLAG_READ, MSGFLAG_READ);
    EXPECT_EQ(IndexEntries().size(), 1u);
}

TEST_F(BackupTest, MarksAfterAFullBackup) {
    Bytes kept = AddMessage(Session(), u"SMS/Inbox", Sms(u"kept", u"1"));
    Bytes gone = AddMessage(Session(), u"SMS/Inbox", Sms(u"gone", u"2"));
    EXPECT_EQ(BackupAll(0), 2u);
    DeleteMessage(Session(), u"SMS/Inbox", gone);
    Bytes fresh = AddMessage(Session(), u"SMS/Inbox", Sms(u"new", u"3"));

    EXPECT_EQ(BackupAll(1), 1u);  // only the new message counts
    std::vector<std::pair<DWORD, DWORD>> entries = IndexEntries();
    // The deleted message keeps its entry, so the order stays kept, gone, new; only its mark
    // changes.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].second, 1u);
    EXPECT_EQ(entries[1].second, 0u);  // no longer in any store
    EXPECT_EQ(entries[2].second, 1u);

    // A backup with 0 marks what it handles and leaves the rest.
    EXPECT_EQ(BackupOne(kept, u"SMS/Inbox"), 0u);
    EXPECT_EQ(IndexEntries()[1].second, 0u);
}

TEST_F(BackupTest, AMessageWithoutTextsIsStoredWithZeroLengths) {
    SampleMessage empty;
    // Cleared so that the class, too, is stored as a bare zero length.
    empty.messageClass.clear();
    Bytes id = AddMessage(Session(), u"SMS/Inbox", empty);
    EXPECT_EQ(BackupOne(id, u"SMS/Inbox"), 1u);
    std::string bytes = Archive();
    // 4 + 16 + 4, four empty texts, 16 + 16 bytes of numbers and times, two
    // empty texts, no recipients, no body, has-attachments, no attachments.
    EXPECT_EQ(bytes.size(), 24u + 16 + 32 + 8 + 4 + 4 + 2 + 4);
    ArchiveRecord record = RecordAt(0);
    EXPECT_TRUE(record.subject.empty());
    EXPECT_TRUE(record.body.empty());
}

TEST_F(BackupTest, ATornRecordAtTheEndIsNeverIndexedAndTheNextGoesAfterIt) {
    Bytes a = AddMessage(Session(), u"SMS/Inbox", Sms(u"a", u"1"));
    Bytes b = AddMessage(Session(), u"SMS/Inbox", Sms(u"b", u"2"));
    EXPECT_EQ(BackupOne(a, u"SMS/Inbox"), 1u);
    std::string archive = Archive();
    // The 30 bytes hold a whole entry id and folder index and then stop 6 bytes into the texts, so
    // the tail begins like a real record.
    WriteHostFile(Host(u"\\Out\\smsBackup\\Messages.dat"), archive + archive.substr(0, 30));  // a torn append
    EXPECT_EQ(BackupOne(b, u"SMS/Inbox"), 1u);
    std::vector<std::pair<DWORD, DWORD>> entries = IndexEntries();
    ASSERT_EQ(entries.size(), 2u);
    // The torn bytes stay as a gap that no entry points to. The new record's offset counts them,
    // so it is found without reading through the damage.
    EXPECT_EQ(entries[1].first, archive.size() + 30);
    EXPECT_EQ(RecordAt(entries[1].first).subject, u"b");
}

TEST_F(BackupTest, Failures) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);  // MyCreateFile's retries pass at once
    Bytes a = AddMessage(Session(), u"SMS/Inbox", Sms(u"a", u"1"));
    // Messages.dat: the first open ("ab+") and the second ("rb+"), each with its retries.
    platform::FailCall("_wfopen", 2, platform::kForever);
    EXPECT_FATAL_ERROR(xBackup(0), "MyCreateFile failed.", "xBackup::xBackup");
    platform::ClearFailures();
    {
        xBackup backup(0);
        auto message = ReadMessage(Session(), a, u"SMS/Inbox");
        // Half of the 16 bytes an entry id must have.
        Bytes shortId(8, 1);
        qMsg odd(Session(), shortId);
        odd.SetFolderPath(u"SMS/Inbox");
        EXPECT_FATAL_ERROR(backup.Backup(odd), "ENTRYID length mismatch.", "xEntryID::CheckID");
        backup.Close();
    }
    // Neither failure may leave an index entry behind. The index is read after Close, so nothing
    // is still waiting to be written.
    EXPECT_TRUE(Index().empty());
}

}  // namespace
