#include "operations/ArchiveRecord.h"
#include "operations/xBackup.h"
#include "operations/xRestore.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/TestClock.h"
#include "testsupport/operations/OperationsFixture.h"

namespace {

using namespace opstest;

class RestoreTest : public OperationsTest {
protected:
    // Every message of the stores as (folder path, subject).
    std::vector<std::pair<std::u16string, std::u16string>> Contents() {
        std::vector<std::pair<std::u16string, std::u16string>> found;
        WalkAllMessages(Session(), [&](qMsg& message) {
            found.emplace_back(message.FolderPath(), message.Subject().value_or(u""));
        });
        std::sort(found.begin(), found.end());
        return found;
    }
};

SampleMessage Sms(std::u16string text) {
    SampleMessage sample;
    sample.subject = text;
    sample.senderEmail = u"555";
    sample.body = Utf16Bytes(text);
    return sample;
}

// Messages deleted before and after the last full backup, against the two modes.
TEST_F(RestoreTest, NormalRestoresTheLastStateAndExtraEveryArchivedMessage) {
    Bytes early = AddMessage(Session(), u"SMS/Inbox", Sms(u"early"));
    Bytes late = AddMessage(Session(), u"SMS/Sent Items", Sms(u"late"));
    AddMessage(Session(), u"SMS/Inbox", Sms(u"kept"));
    BackupAll(0);
    DeleteMessage(Session(), u"SMS/Inbox", early);
    BackupAll(1);
    DeleteMessage(Session(), u"SMS/Sent Items", late);

    EXPECT_EQ(RestoreMessages(1), 1u);
    using Contents_ = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ(Contents(), (Contents_{{u"SMS/Inbox", u"kept"}, {u"SMS/Sent Items", u"late"}}));
    EXPECT_EQ(RestoreMessages(1), 0u);  // right after a restore: nothing is missing

    EXPECT_EQ(RestoreMessages(0), 1u);
    EXPECT_EQ(Contents(),
              (Contents_{{u"SMS/Inbox", u"early"}, {u"SMS/Inbox", u"kept"}, {u"SMS/Sent Items", u"late"}}));
    EXPECT_EQ(RestoreMessages(0), 0u);

    // Re-created messages carry their new ids in the index and the records,
    // so a backup finds them all.
    EXPECT_EQ(BackupAll(0), 0u);
    xBackup check(0);
    for (DWORD p = 0; p < check.Index().Count(); ++p) EXPECT_EQ(check.Index().Mark(p), 1u);
    check.Close();
}

TEST_F(RestoreTest, ARepointedRecordStandsForTheMessageThatStayed) {
    Bytes delivered = AddMessage(Session(), u"SMS/Inbox", Sms(u"secret"));
    BackupAll(0);
    Bytes hidden = AddMessage(Session(), u"Hided/SMS/Inbox", Sms(u"secret"));
    RepointBackup(delivered, *ReadMessage(Session(), hidden, u"Hided/SMS/Inbox"));
    RepointBackup(Bytes(16, 0x77), *ReadMessage(Session(), hidden, u"Hided/SMS/Inbox"));  // never backed up
    DeleteMessage(Session(), u"SMS/Inbox", delivered);
    using Contents_ = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ(RestoreMessages(0), 0u);  // the hidden message stands for the delivered one
    EXPECT_EQ(Contents(), (Contents_{{u"Hided/SMS/Inbox", u"secret"}}));
    // Gone as well, it comes back where it was last: hidden.
    DeleteMessage(Session(), u"Hided/SMS/Inbox", hidden);
    EXPECT_EQ(RestoreMessages(1), 1u);
    EXPECT_EQ(Contents(), (Contents_{{u"Hided/SMS/Inbox", u"secret"}}));
    xBackup check(0);
    EXPECT_EQ(check.Index().Count(), 1u);
    check.Close();
}

TEST_F(RestoreTest, AMissingFolderAndStoreAreCreatedAgain) {
    Bytes hidden = AddMessage(Session(), u"Hided/SMS/Inbox", Sms(u"secret"));
    BackupAll(0);
    ComPtr<IMAPIFolder> top = ComPtr<IMAPIFolder>::Adopt(store_.OpenFolder(Session(), u"Hided/SMS"));
    ComPtr<IMAPIFolder> inbox = ComPtr<IMAPIFolder>::Adopt(store_.OpenFolder(Session(), u"Hided/SMS/Inbox"));
    Bytes inboxId;
    {
        SPropValue* raw = nullptr;
        ULONG count = 0;
        ULONG tag = PR_ENTRYID;
        SPropTagArray tags{1, &tag};
        ASSERT_EQ(inbox->GetProps(&tags, 0, &count, &raw), S_OK);
        MapiBuffer<SPropValue> held(raw);
        inboxId.assign(raw[0].Value.bin.lpb, raw[0].Value.bin.lpb + raw[0].Value.bin.cb);
    }
    inbox.Reset();
    ASSERT_EQ(top->DeleteFolder(static_cast<ULONG>(inboxId.size()), inboxId.data(), 0, nullptr, DEL_MESSAGES),
              S_OK);
    ASSERT_FALSE(MessageExists(Session(), hidden));

    EXPECT_EQ(RestoreMessages(1), 1u);
    using Contents_ = std::vector<std::pair<std::u16string, std::u16string>>;
    Contents_ contents = Contents();
    EXPECT_NE(std::find(contents.begin(), contents.end(),
                        std::make_pair(std::u16string(u"Hided/SMS/Inbox"), std::u16string(u"secret"))),
              contents.end());
}

TEST_F(RestoreTest, ARestoredMessageEqualsItsRecordFieldByField) {
    SampleMessage full;
    full.subjectPrefix = u"Re: ";
    full.subject = u"Subject";
    full.senderName = u"Anna";
    full.senderEmail = u"+36 1 234";
    full.status = 7;
    full.size = 1234;
    full.contentLength = 56;
    full.flags = MSGFLAG_READ;
    full.serviceName = u"SMS";
    full.body = {'a', 0, 0, 0, 'b', 0, 0, 0};  // zero characters inside the text
    for (int i = 0; i < 15; ++i) {
        full.recipients.push_back(SampleRecipient{
            static_cast<DWORD>(i % 3), u"SMS", u"10" + std::u16string(1, u'a' + i), i % 2 ? u"" : u"Name"});
    }
    full.attachments.push_back({u"photo.jpg", Bytes{0, 1, 2, 0, 255}});
    full.attachments.push_back({u"empty.bin", Bytes{}});
    Bytes id = AddMessage(Session(), u"SMS/Inbox", full);
    auto original = ReadMessage(Session(), id, u"SMS/Inbox");
    BackupAll(0);
    DeleteMessage(Session(), u"SMS/Inbox", id);
    EXPECT_EQ(RestoreMessages(0), 1u);

    std::vector<Bytes> ids =
        MessagesOf(ComPtr<IMAPIFolder>::Adopt(store_.OpenFolder(Session(), u"SMS/Inbox")).Get());
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_NE(ids[0], id);
    auto restored = ReadMessage(Session(), ids[0], u"SMS/Inbox");
    // Both through the record format: equal records are equal fields.
    Bytes expected = EncodeRecord(*original, 0), actual = EncodeRecord(*restored, 0);
    std::copy(ids[0].begin(), ids[0].end(), expected.begin() + 4);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(restored->BodyLength(), 8u);
    EXPECT_EQ(restored->RecipientCount(), 15u);
    ASSERT_EQ(restored->AttachmentCount(), 2u);
    EXPECT_EQ(restored->Attachment(0).data, (Bytes{0, 1, 2, 0, 255}));
}

TEST_F(RestoreTest, AMessageThatStillExistsAnywhereIsLeftAlone) {
    Bytes id = AddMessage(Session(), u"SMS/Inbox", Sms(u"moving"));
    BackupAll(0);
    ComPtr<IMAPIFolder> inbox = ComPtr<IMAPIFolder>::Adopt(store_.OpenFolder(Session(), u"SMS/Inbox"));
    ComPtr<IMAPIFolder> other = ComPtr<IMAPIFolder>::Adopt(store_.OpenFolder(Session(), u"SMS/Elsewhere"));
    SBinary bin{static_cast<ULONG>(id.size()), id.data()};
    ENTRYLIST list{1, &bin};
    ASSERT_EQ(inbox->CopyMessages(&list, nullptr, other.Get(), 0, nullptr, MESSAGE_MOVE), S_OK);
    EXPECT_EQ(RestoreMessages(0), 0u);
}

// Damaged records are skipped; the records after them are still restored.
TEST_F(RestoreTest, DamagedRecordsAreSkipped) {
    std::vector<Bytes> ids;
    for (std::u16string text : {u"one", u"two", u"three", u"four"})
        ids.push_back(AddMessage(Session(), u"SMS/Inbox", Sms(text)));
    BackupAll(0);
    for (const Bytes& id : ids) DeleteMessage(Session(), u"SMS/Inbox", id);

    std::string archive = Archive();
    std::vector<EntryRecord> entries =
        ParseEntryIndex(std::span<const BYTE>(reinterpret_cast<const BYTE*>(Index().data()), Index().size()));
    ASSERT_EQ(entries.size(), 4u);
    // "one": a recipient count of 16. Its count lies after the fixed fields and
    // texts: 4+16+4, prefix 4, subject 4+6, name 4, address 4+6, 32, class
    // 4+22, service 4.
    std::size_t countAt = entries[0].offset + 24 + 4 + 10 + 4 + 10 + 32 + 26 + 4;
    archive[countAt] = 16;
    // "two": an entry id of 8 bytes.
    archive[entries[1].offset] = 8;
    // "three": a body length running past the end of the file.
    std::size_t bodyAt = entries[2].offset + 24 + 4 + 14 + 4 + 10 + 32 + 26 + 4 + 4;
    for (int i = 0; i < 4; ++i) archive[bodyAt + i] = static_cast<char>(0x7F);
    WriteHostFile(Host(u"\\Out\\smsBackup\\Messages.dat"), archive);
    // "four": an offset past the end of the file, then the sound "four" again.
    EntryRecord beyond = entries[3];
    beyond.id[0] ^= 0xFF;
    beyond.offset = static_cast<DWORD>(archive.size() + 100);
    entries.insert(entries.begin() + 3, beyond);
    Bytes index = FormatEntryIndex(entries);
    WriteHostFile(Host(u"\\Out\\smsBackup\\Messages.ndx"), std::string(index.begin(), index.end()));

    EXPECT_EQ(RestoreMessages(0), 1u);
    using Contents_ = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ(Contents(), (Contents_{{u"SMS/Inbox", u"four"}}));
}

// A folder list line that names no folder (a store's top, an empty line, a
// line far longer than a path) costs only its records, each with a log line.
TEST_F(RestoreTest, RecordsOfADamagedFolderLineAreSkipped) {
    std::vector<Bytes> ids;
    for (const char16_t* folder : {u"SMS/A", u"SMS/B", u"SMS/C", u"SMS/D"})
        ids.push_back(AddMessage(Session(), folder, Sms(folder)));
    BackupAll(0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        DeleteMessage(Session(), std::u16string(u"SMS/") + char16_t(u'A' + i), ids[i]);
    }
    std::string folders = Folders();
    ASSERT_EQ(folders, "SMS/A\nSMS/B\nSMS/C\nSMS/D\n");
    WriteHostFile(Host(u"\\Out\\smsBackup\\Folders.dat"),
                  "SMS\n\n" + std::string(100 * 1024, 'x') + "/y\nSMS/D\n");

    EXPECT_EQ(RestoreMessages(0), 1u);
    using Contents_ = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ(Contents(), (Contents_{{u"SMS/D", u"SMS/D"}}));
    std::string log = ReadHostFile(Host(u"\\Out\\Quillmoor.log"));
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = log.find("its folder list line names no folder", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, 3u) << log;
}

TEST_F(RestoreTest, Failures) {
    platform::TestClock clock(platform::TestClock::Waits::Pass);  // MyCreateFile's retries pass at once
    Bytes id = AddMessage(Session(), u"SMS/Inbox", Sms(u"x"));
    BackupAll(0);
    DeleteMessage(Session(), u"SMS/Inbox", id);
    platform::FailCall("_wfopen", 2, platform::kForever);
    EXPECT_FATAL_ERROR(xRestore(), "MyCreateFile failed.", "xRestore::xRestore");
    platform::ClearFailures();
    platform::FailCall("IMAPIFolder::CreateMessage");
    EXPECT_FATAL_ERROR(RestoreMessages(1), "CreateMessage failed.", "qMsg::CreateMessage");
    // The index was not written: the message is still missing under its old id.
    EXPECT_EQ(RestoreMessages(1), 1u);
}

// A restore that fails while it writes a message leaves no part of that
// message in the store; a later restore puts it back whole.
TEST_F(RestoreTest, AMessageIsRestoredWholeOrNotAtAll) {
    SampleMessage sample = Sms(u"with parts");
    sample.recipients.push_back(SampleRecipient{1, u"SMS", u"+3620", u"Anna"});
    sample.attachments.push_back(SampleAttachment{u"a.bin", Bytes{1, 2, 3}});
    Bytes id = AddMessage(Session(), u"SMS/Inbox", sample);
    BackupAll(0);
    DeleteMessage(Session(), u"SMS/Inbox", id);
    struct Case {
        const char* call;
        const char* text;
        const char* place;
    };
    const Case cases[] = {{"IMessage::CreateAttach", "CreateAttach failed.", "qMsg::SetAttachments"},
                          {"MessageWriteBatch::Commit", "Commit failed.", "xRestore::Restore"}};
    for (const Case& failure : cases) {
        SCOPED_TRACE(failure.call);
        platform::FailCall(failure.call);
        EXPECT_FATAL_ERROR(RestoreMessages(1), failure.text, failure.place);
        platform::ClearFailures();
        EXPECT_TRUE(Contents().empty());
    }
    EXPECT_EQ(RestoreMessages(1), 1u);
    std::vector<Bytes> restored =
        MessagesOf(ComPtr<IMAPIFolder>::Adopt(store_.OpenFolder(Session(), u"SMS/Inbox")).Get());
    ASSERT_EQ(restored.size(), 1u);
    std::unique_ptr<qMsg> message = ReadMessage(Session(), restored[0], u"SMS/Inbox");
    EXPECT_EQ(message->RecipientCount(), 1u);
    EXPECT_EQ(message->AttachmentCount(), 1u);
}

}  // namespace
