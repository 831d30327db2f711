// The writers that must keep their data whole, run with the N-th disk
// operation failing for N = 1, 2, ... until a run meets no fault: after every
// failed run the data is its old state or its new one, never a mix, and the
// failure was reported through FatalError, never taken for success.
//
// Each run starts from a copy of one prepared device, so that entry ids and
// files are the same in every run and states compare byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Mailbox.h"
#include "foundation/Settings.h"
#include "operations/ArchiveRecord.h"
#include "operations/xBackup.h"
#include "operations/xRestore.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/Utf.h"
#include "rules/xProfile.h"
#include "rules/xRule.h"
#include "store/xEntryID.h"
#include "store/xFolder.h"
#include "testsupport/FakeEngine.h"
#include "testsupport/operations/OperationsFixture.h"

namespace {

using opstest::Bytes;
using opstest::ReadHostFile;

std::string HostFile(std::u16string_view phonePath) { return ReadHostFile(platform::HostPath(phonePath)); }

// Every file of the device but SQLite's shared-memory index, which a
// database rebuilds, and the sockets and locks of the runtime directory.
void CopyDevice(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        fs::path target = to / fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else if (entry.is_regular_file() && !entry.path().string().ends_with("-shm")) {
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
        }
    }
}

std::string Text(std::u16string_view text) { return platform::ToUtf8(text); }

// Every message of every store as text, in folder and subject order; entry
// ids left out, so that a message re-created under a new id reads the same.
std::string StoreState() {
    xStore store;
    SetProgramStore(&store);
    ComPtr<IMAPISession> session = ComPtr<IMAPISession>::Adopt(SessionLogon());
    std::vector<std::string> messages;
    opstest::WalkAllMessages(session.Get(), [&](qMsg& message) {
        std::string line = Text(message.FolderPath()) + " | " + Text(message.Subject().value_or(u"-")) + " | " +
                           Text(message.BodyText()) + " | flags " + std::to_string(message.MessageFlags());
        for (DWORD r = 0; r < message.RecipientCount(); ++r) {
            line += " | to " + Text(message.Recipient(r).email.value_or(u"-"));
        }
        for (DWORD a = 0; a < message.AttachmentCount(); ++a) {
            const qMsgAttachment& attachment = message.Attachment(a);
            line += " | file " + Text(attachment.fileName.value_or(u"-")) + " " +
                    std::string(attachment.data.begin(), attachment.data.end());
        }
        messages.push_back(line);
    });
    SetProgramStore(nullptr);
    std::sort(messages.begin(), messages.end());
    std::string state;
    for (const std::string& line : messages) state += line + "\n";
    return state;
}

// The archive as restore reads it: per index entry its id, offset and mark,
// the record at that offset and the folder its folder index names. Bytes
// that no entry reaches (a record whose program ended before it was
// indexed) and folder lines that no record names are no part of it.
std::string ArchiveState() {
    std::string index = HostFile(u"\\Out\\smsBackup\\Messages.ndx");
    std::string data = HostFile(u"\\Out\\smsBackup\\Messages.dat");
    std::string folders = HostFile(u"\\Out\\smsBackup\\Folders.dat");
    std::vector<std::u16string> paths =
        ParseFolderList(std::span(reinterpret_cast<const BYTE*>(folders.data()), folders.size()));
    std::string state;
    for (const EntryRecord& entry : ParseEntryIndex(std::span(reinterpret_cast<const BYTE*>(index.data()),
                                                              index.size()))) {
        std::string_view rest = entry.offset <= data.size() ? std::string_view(data).substr(entry.offset) : "";
        MemoryCursor cursor(std::span(reinterpret_cast<const BYTE*>(rest.data()), rest.size()));
        ArchiveRecord record;
        bool whole = DecodeRecord(cursor, record);
        state += "entry " + std::string(entry.id.begin(), entry.id.end()) + " at " + std::to_string(entry.offset) +
                 " mark " + std::to_string(entry.mark) + (whole ? " record " : " damaged record ") +
                 std::string(rest.substr(0, cursor.Position())) + " in " +
                 (record.folderIndex < paths.size() ? Text(paths[record.folderIndex]) : "no folder") + "\n";
    }
    return state;
}

std::string IndexFile() { return HostFile(u"\\Out\\smsBackup\\Messages.ndx"); }

std::string MailboxState() {
    std::string state = "counter " + std::to_string(GetRegistryNum(u"ValueCnt"));
    for (DWORD slot = 0; slot < 3; ++slot) state += " | " + Text(ReadSlot(slot));
    return state;
}

// The request's slot with its answer, and the two slots after it, where the
// answer's reply rows go; the rows' tokens, new in every run, left out.
std::string AnsweredRequestState() {
    std::string state = "counter " + std::to_string(GetRegistryNum(u"ValueCnt"));
    for (DWORD slot = 0; slot < 3; ++slot) {
        std::string text = Text(ReadSlot(slot));
        std::string kept;
        bool inToken = false;
        for (char c : text) {
            if (c == ':') inToken = true;
            if (c == '|') inToken = false;
            if (!inToken) kept += c;
        }
        state += " | " + kept;
    }
    return state;
}

Bytes Id(BYTE first) {
    Bytes id(LEN_ENTRYID, 0x5A);
    id[0] = first;
    return id;
}

opstest::SampleMessage Sample(std::u16string subject, int recipients, int attachments) {
    opstest::SampleMessage sample;
    sample.subject = subject;
    sample.body = opstest::Utf16Bytes(u"body of " + subject);
    for (int r = 0; r < recipients; ++r) {
        sample.recipients.push_back({1, u"SMS", u"+3630" + std::u16string(1, u'0' + r), u""});
    }
    for (int a = 0; a < attachments; ++a) {
        std::u16string name = subject + u"-" + std::u16string(1, u'a' + a) + u".txt";
        sample.attachments.push_back({name, opstest::Utf16Bytes(name)});
    }
    return sample;
}

// What one writer needs. `prepare` runs once, on the device every run copies;
// `write` is the writer; `state` is what must be old or new after a failed
// write. `around` (optional) holds what a run needs before faults are set
// and after they are cleared (an engine window to answer).
struct DiskWriter {
    const char* name;
    std::function<void()> prepare;
    std::function<void()> write;
    std::function<std::string()> state;
    std::function<std::shared_ptr<void>()> around;
    // A failed run followed by one without faults ends in the new state.
    bool rerunEndsNew = false;
};

// Filled by the prepare functions; the copies keep the ids.
Bytes messageId;
Bytes backupMessageId;

void PrepareOutput() {
    CreateDirectoryW(u"\\Out", nullptr);
    CreateDirectoryW(u"\\Out\\smsBackup", nullptr);
    CreateDirectoryW(u"\\Out\\Settings", nullptr);
    SetRegistryStr(u"OutputDir", u"\\Out");
}

// Logs on for one writer's run; the session goes when the run ends.
struct Logon {
    Logon() : session(ComPtr<IMAPISession>::Adopt(SessionLogon())) { SetProgramStore(&store); }
    ~Logon() { SetProgramStore(nullptr); }
    xStore store;
    ComPtr<IMAPISession> session;
};

const DiskWriter kWriters[] = {
    {"SetMAPI",
     [] {
         Logon logon;
         messageId = opstest::AddMessage(logon.session.Get(), u"SMS/Inbox", Sample(u"old", 2, 1));
     },
     [] {
         Logon logon;
         qMsg message(logon.session.Get(), messageId);
         message.SetFolderPath(u"SMS/Inbox");
         message.GetMAPI();
         message.SetSubject(u"new");
         message.SetBody(opstest::Utf16Bytes(u"body of new"));
         message.SetMessageFlags(1);
         message.SetRecipientCount(3);
         for (DWORD r = 0; r < 3; ++r) {
             message.SetRecipientType(r, 1);
             message.SetRecipientEmail(r, u"+3670" + std::u16string(1, u'0' + r));
         }
         message.SetAttachmentCount(2);
         for (DWORD a = 0; a < 2; ++a) {
             std::u16string name = u"new-" + std::u16string(1, u'a' + a) + u".txt";
             message.SetAttachNum(a, a);
             message.SetAttachMethod(a, 1);
             message.SetAttachFileName(a, name);
             message.SetAttachSize(a, static_cast<DWORD>(opstest::Utf16Bytes(name).size()));
             message.SetAttachData(a, opstest::Utf16Bytes(name));
         }
         message.SetMAPI();
     },
     StoreState, nullptr},
    {"EntryIndexAppend",
     [] {
         PrepareOutput();
         xEntryID index(u"smsBackup", u"Messages.ndx");
         for (BYTE i = 1; i <= 3; ++i) index.AddID(Id(i), i * 100u);
         index.Save();
     },
     [] {
         xEntryID index(u"smsBackup", u"Messages.ndx");
         for (BYTE i = 4; i <= 6; ++i) index.AddID(Id(i), i * 100u);
         index.Save();
     },
     IndexFile, nullptr},
    {"EntryIndexRewrite",
     [] {
         PrepareOutput();
         xEntryID index(u"smsBackup", u"Messages.ndx");
         for (BYTE i = 1; i <= 3; ++i) index.AddID(Id(i), i * 100u);
         index.Save();
     },
     [] {
         xEntryID index(u"smsBackup", u"Messages.ndx");
         index.UpdateID(Id(2), Id(9));
         index.SetMark(0, 0);
         index.AddID(Id(4), 400);
         index.Save();
     },
     IndexFile, nullptr},
    {"BackupOfNewMessage",
     [] {
         PrepareOutput();
         Logon logon;
         Bytes first = opstest::AddMessage(logon.session.Get(), u"SMS/Inbox", Sample(u"first", 1, 1));
         backupMessageId = opstest::AddMessage(logon.session.Get(), u"SMS/Saved", Sample(u"later", 2, 1));
         xBackup backup(1);
         backup.Backup(*opstest::ReadMessage(logon.session.Get(), first, u"SMS/Inbox"));
         backup.Close();
     },
     [] {
         Logon logon;
         std::unique_ptr<qMsg> message = opstest::ReadMessage(logon.session.Get(), backupMessageId, u"SMS/Saved");
         xBackup backup(0);
         backup.Backup(*message);
         backup.Close();
     },
     ArchiveState, nullptr},
    {"BackupOfArchivedMessage",
     [] {
         PrepareOutput();
         Logon logon;
         backupMessageId = opstest::AddMessage(logon.session.Get(), u"SMS/Inbox", Sample(u"archived", 1, 1));
         xBackup backup(1);
         backup.Backup(*opstest::ReadMessage(logon.session.Get(), backupMessageId, u"SMS/Inbox"));
         backup.Close();
     },
     [] {
         // Read and moved since its backup: its record's folder and flags change in place.
         Logon logon;
         std::unique_ptr<qMsg> message = opstest::ReadMessage(logon.session.Get(), backupMessageId, u"SMS/Saved");
         message->SetMessageFlags(1);
         xBackup backup(0);
         backup.Backup(*message);
         backup.Close();
     },
     ArchiveState, nullptr},
    {"RestoreGroup",
     [] {
         PrepareOutput();
         Logon logon;
         std::vector<Bytes> ids;
         for (std::u16string subject : {u"one", u"two", u"three"}) {
             ids.push_back(opstest::AddMessage(logon.session.Get(), u"SMS/Inbox", Sample(subject, 1, 1)));
         }
         xBackup backup(1);
         for (const Bytes& id : ids) backup.Backup(*opstest::ReadMessage(logon.session.Get(), id, u"SMS/Inbox"));
         backup.Close();
         for (const Bytes& id : ids) opstest::DeleteMessage(logon.session.Get(), u"SMS/Inbox", id);
     },
     [] {
         xStore store;
         SetProgramStore(&store);
         RestoreMessages(1);
         SetProgramStore(nullptr);
     },
     StoreState, nullptr, true},
    {"RuleSave",
     [] {
         PrepareOutput();
         quilltest::FakeEngine engine;
         xRule rules;
         rules.AddRule({u"Hide", u"", u"", u"555 123", u"AND", u""});
         rules.AddRule({u"Move", u"SMS/Work", u"", u"", u"AND", u"meeting"});
         rules.Save();
     },
     [] {
         xRule rules;
         rules.DeleteRule(0);
         rules.AddRule({u"Tone", u"ring.wav", u"", u"+3620", u"OR", u"urgent"});
         rules.Save();
     },
     [] { return HostFile(u"\\Out\\Settings\\Rules.dat"); },
     [] { return std::shared_ptr<void>(std::make_shared<quilltest::FakeEngine>()); }},
    {"ProfileSave",
     [] {
         PrepareOutput();
         xProfile profiles;  // writes the default list
     },
     [] {
         xProfile profiles;
         profiles.AddProfile(u"Travel");
         profiles.AddProfile(u"Theatre");
         profiles.Save();
     },
     [] { return HostFile(u"\\Out\\Settings\\Profiles.dat"); }, nullptr},
    {"PostToMailbox",
     [] { PostToMailbox(u"first request"); },
     [] { PostToMailbox(u"second request"); },
     MailboxState, nullptr},
    // The rows of a match and the answer that names them: both or neither.
    {"AnswerWithReplyRows",
     [] { PostToMailbox(u"Anna|running late|"); },
     [] {
         ReadSlot(0);
         AnswerWithReplyRows(0, {u"Hide|||", u"Tone|ring.wav|Play once|"});
     },
     AnsweredRequestState, nullptr, true},
};

void PrintTo(const DiskWriter& writer, std::ostream* out) { *out << writer.name; }

class DiskFaultTest : public ::testing::TestWithParam<DiskWriter> {};

// One run of the writer on a fresh copy of `prepared`, the N-th disk
// operation failing when `failAt` is given.
struct WriterRun {
    std::string before, after;
    bool faultMet = false;
    std::optional<quilltest::FatalErrorRaised> reported;
    std::string afterRerun;
};

WriterRun RunOnCopy(const DiskWriter& writer, const std::filesystem::path& prepared,
                    std::optional<std::uint32_t> failAt) {
    quilltest::ScopedDevice device;
    CopyDevice(prepared, device.Root());
    WriterRun run;
    run.before = writer.state();
    {
        // Held across the run, so that the store's last connection closes
        // (and copies its log into the database, which may fail harmlessly)
        // only after the faults are cleared.
        ComPtr<IMAPISession> session = ComPtr<IMAPISession>::Adopt(SessionLogon());
        std::shared_ptr<void> around = writer.around ? writer.around() : nullptr;
        if (failAt) platform::FailCall("DiskOperation", *failAt - 1);
        try {
            writer.write();
        } catch (const quilltest::FatalErrorRaised& raised) {
            run.reported = raised;
        }
        run.faultMet = failAt && platform::CallCount("DiskOperation") >= *failAt;
        platform::ClearFailures();
        run.after = writer.state();
        if (writer.rerunEndsNew && run.reported) {
            writer.write();
            run.afterRerun = writer.state();
        }
    }
    return run;
}

TEST_P(DiskFaultTest, EveryFailedDiskOperationLeavesTheOldOrTheNewStateAndIsReported) {
    const DiskWriter& writer = GetParam();
    quilltest::ScopedDevice prepared;
    writer.prepare();
    WriterRun clean = RunOnCopy(writer, prepared.Root(), std::nullopt);
    ASSERT_FALSE(clean.reported) << clean.reported->place << ": " << clean.reported->text;
    const std::string& oldState = clean.before;
    const std::string& newState = clean.after;
    ASSERT_NE(oldState, newState) << "the writer changes nothing";

    std::uint32_t failAt = 1;
    for (;; ++failAt) {
        ASSERT_LT(failAt, 2000u) << "the writer never ends without a fault";
        SCOPED_TRACE("disk operation " + std::to_string(failAt) + " fails");
        WriterRun run = RunOnCopy(writer, prepared.Root(), failAt);
        EXPECT_EQ(run.before, oldState);
        if (!run.faultMet) {
            EXPECT_FALSE(run.reported) << run.reported->place << ": " << run.reported->text;
            EXPECT_EQ(run.after, newState);
            break;
        }
        EXPECT_TRUE(run.reported) << "a failed disk operation was taken for success";
        std::string report = run.reported ? run.reported->place + ": " + run.reported->text : "no report";
        EXPECT_TRUE(run.after == oldState || run.after == newState)
            << "a mix after " << report << ":\n" << run.after << "\nold:\n" << oldState << "\nnew:\n" << newState;
        if (writer.rerunEndsNew && run.reported) {
            EXPECT_EQ(run.afterRerun, newState) << "a second run after the failed one";
        }
    }
    // The writer met the disk: its first operation failed.
    EXPECT_GT(failAt, 1u);
}

// A message whose read fails (a disk error) is no missing message: opening
// it fails otherwise than for one that is gone, reading it is reported, and
// restore makes no second one of it.
TEST(DiskReadFaultTest, AMessageThatCannotBeReadIsReportedNotTakenForGone) {
    quilltest::ScopedDevice device;
    PrepareOutput();
    Bytes id;
    {
        Logon logon;
        id = opstest::AddMessage(logon.session.Get(), u"SMS/Inbox", Sample(u"kept", 1, 1));
        xBackup backup(1);
        backup.Backup(*opstest::ReadMessage(logon.session.Get(), id, u"SMS/Inbox"));
        backup.Close();
    }
    std::string stored = StoreState();
    // A new connection, which has read none of the message's pages yet.
    Logon logon;
    platform::FailCall("DiskRead", 0, platform::kForever);
    ULONG type = 0;
    ComPtr<IUnknown> object;
    EXPECT_EQ(logon.session->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, 0, &type, object.Put()),
              MAPI_E_CALL_FAILED);
    qMsg message(logon.session.Get(), id);
    EXPECT_FATAL_ERROR(message.GetMAPIUnlessGone(), "OpenEntry failed.", "qMsg::GetMAPI");
    EXPECT_FATAL_ERROR(RestoreMessages(0), "OpenEntry failed.", "xRestore::Exists");
    EXPECT_GT(platform::CallCount("DiskRead"), 0u);
    platform::ClearFailures();
    EXPECT_EQ(StoreState(), stored);
}

INSTANTIATE_TEST_SUITE_P(Writers, DiskFaultTest, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<DiskWriter>& writer) { return writer.param.name; });

}  // namespace
