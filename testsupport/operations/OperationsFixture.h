// A device with an output directory, a logged-on session and the program's
// xStore, and helpers to put messages into the store, walk it, back it all
// up and read the archive files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Settings.h"
#include "operations/xBackup.h"
#include "platform/device/FileSystem.h"
#include "platform/messaging/MapiSession.h"
#include "store/Session.h"
#include "store/TableRows.h"
#include "store/qMsg.h"
#include "store/xStore.h"
#include "testsupport/TestDevice.h"
#include "testsupport/operations/FolderMessages.h"

namespace opstest {

using Bytes = std::vector<BYTE>;

// Starts as an SMS recipient of type 1; an empty text here is not passed on to the message either.
struct SampleRecipient {
    DWORD type = 1;
    std::u16string addrType = u"SMS", email, name;
};

struct SampleAttachment {
    std::u16string fileName;
    Bytes data;
};

// What a test message holds; empty texts are left unset.
struct SampleMessage {
    std::u16string subjectPrefix, subject, senderName, senderEmail;
    DWORD status = 0, size = 0, contentLength = 0, flags = 0;
    // The two default times share their high half and differ in the low one, so a test can tell if
    // they were swapped.
    FILETIME delivery{0x11111111, 0x01D00000}, modified{0x22222222, 0x01D00000};
    std::u16string messageClass = u"IPM.SMStext", serviceName;
    std::vector<SampleRecipient> recipients;
    Bytes body;
    std::vector<SampleAttachment> attachments;
};

// Writes each code unit low byte first and adds no terminator: u"A" (0x0041) becomes the two bytes
// 41 00.
inline Bytes Utf16Bytes(std::u16string_view text) {
    Bytes bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
}

// A file that cannot be opened reads as an empty string, so comparing two missing files would find
// them equal.
inline std::string ReadHostFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Creates a message in the folder path and returns its entry id.
inline Bytes AddMessage(IMAPISession* session, std::u16string_view path, const SampleMessage& sample) {
    qMsg message(session);
    message.SetFolderPath(path);
    message.CreateMessage();
    // Skips the setter for an empty text, so the property stays absent instead of being set to an
    // empty string.
    auto text = [](const std::u16string& value, auto setter) {
        if (!value.empty()) setter(value);
    };
    text(sample.subjectPrefix, [&](auto v) { message.SetSubjectPrefix(v); });
    text(sample.subject, [&](auto v) { message.SetSubject(v); });
    text(sample.senderName, [&](auto v) { message.SetSenderName(v); });
    text(sample.senderEmail, [&](auto v) { message.SetSenderEmail(v); });
    message.SetMsgStatus(sample.status);
    message.SetMessageSize(sample.size);
    message.SetContentLength(sample.contentLength);
    message.SetMessageFlags(sample.flags);
    message.SetDeliveryTime(sample.delivery);
    message.SetLastModificationTime(sample.modified);
    text(sample.messageClass, [&](auto v) { message.SetMessageClass(v); });
    text(sample.serviceName, [&](auto v) { message.SetServiceName(v); });
    // Derived from the attachment list, so the flag cannot disagree with the attachments added
    // below.
    message.SetHasAttach(sample.attachments.empty() ? 0 : 1);
    // The count is given before the loop, which then fills the positions 0 to count - 1.
    message.SetRecipientCount(static_cast<DWORD>(sample.recipients.size()));
    for (DWORD i = 0; i < sample.recipients.size(); ++i) {
        const SampleRecipient& r = sample.recipients[i];
        message.SetRecipientType(i, r.type);
        if (!r.addrType.empty()) message.SetRecipientAddrType(i, r.addrType);
        if (!r.email.empty()) message.SetRecipientEmail(i, r.email);
        if (!r.name.empty()) message.SetRecipientName(i, r.name);
    }
    message.SetBody(sample.body);
    message.SetAttachmentCount(static_cast<DWORD>(sample.attachments.size()));
    for (DWORD j = 0; j < sample.attachments.size(); ++j) {
        // An attachment's number is its position and its size comes from its data: a second
        // attachment of 3 bytes gets number 1 and size 3.
        message.SetAttachNum(j, j);
        message.SetAttachSize(j, static_cast<DWORD>(sample.attachments[j].data.size()));
        message.SetAttachMethod(j, 1);
        message.SetAttachFileName(j, sample.attachments[j].fileName);
        message.SetAttachData(j, sample.attachments[j].data);
    }
    message.SetMAPI();
    // The id is read after SetMAPI and copied, since the message object ends with this function.
    return Bytes(message.EntryID().begin(), message.EntryID().end());
}

// A copy of the message `id` read from the store, with its folder path.
inline std::unique_ptr<qMsg> ReadMessage(IMAPISession* session, const Bytes& id, std::u16string_view path) {
    // The folder path is the caller's word: nothing here checks that the message lies in that
    // folder.
    auto message = std::make_unique<qMsg>(session, id);
    message->SetFolderPath(path);
    message->GetMAPI();
    return message;
}

// Calls `visit` with every message of every store, each read with GetMAPI
// and carrying its folder path: the walk of the bulk commands.
inline void WalkAllMessages(IMAPISession* session, const std::function<void(qMsg&)>& visit) {
    // Held in a std::function captured by reference so that the lambda can call itself. Each
    // folder's messages are visited before its subfolders are entered.
    std::function<void(IMAPIFolder*, const std::u16string&)> walkFolder = [&](IMAPIFolder* folder,
                                                                              const std::u16string& path) {
        // MessagesOf gathers all the ids before the first visit, so a visitor that deletes
        // messages does not disturb a table still being read.
        for (const Bytes& id : MessagesOf(folder)) {
            qMsg message(session, id);
            message.SetFolderPath(path);
            message.GetMAPI();
            visit(message);
        }
        ComPtr<IMAPITable> table;
        if (FAILED(folder->GetHierarchyTable(0, table.Put()))) return;
        while (RowSet row = NextRow(table.Get())) {
            const SPropValue* props = row->aRow[0].lpProps;
            // Column 0 is read as the entry id and column 1 as the name. A folder "Inbox" under
            // the path "Store" is walked as "Store/Inbox".
            std::u16string child = path + u"/" + props[1].Value.lpszW;
            ULONG type = 0;
            ComPtr<IUnknown> object;
            if (FAILED(session->OpenEntry(props[0].Value.bin.cb, props[0].Value.bin.lpb, nullptr, 0, &type,
                                          object.Put()))) {
                // A subfolder that cannot be opened is left out with everything below it, while
                // its siblings are still walked.
                continue;
            }
            if (ComPtr<IMAPIFolder> sub = object.As<IMAPIFolder>()) walkFolder(sub.Get(), child);
        }
    };
    ComPtr<IMAPITable> stores;
    if (FAILED(session->GetMsgStoresTable(0, stores.Put()))) return;
    // The names are collected to the end of the table before any store is opened; each then serves
    // as the top of its folder paths.
    std::vector<std::u16string> names;
    while (RowSet row = NextRow(stores.Get())) {
        names.emplace_back(row->aRow[0].lpProps[1].Value.lpszW);
    }
    for (const std::u16string& name : names) {
        // Needs a program store, which OperationsTest sets for the life of the fixture.
        ComPtr<IMAPIFolder> top = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(session, name));
        walkFolder(top.Get(), name);
    }
}

// Deletes the message `id` from the folder path.
inline void DeleteMessage(IMAPISession* session, std::u16string_view path, const Bytes& id) {
    ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(session, path));
    // SBinary wants a non-const pointer, hence the cast. It borrows the bytes of the id, and the
    // list holds this single entry.
    SBinary bin{static_cast<ULONG>(id.size()), const_cast<BYTE*>(id.data())};
    ENTRYLIST list{1, &bin};
    // A failed ASSERT_EQ returns from this helper only; the calling test goes on unless it checks
    // for the failure itself.
    ASSERT_EQ(folder->DeleteMessages(&list, 0, nullptr, 0), S_OK);
}

// An id counts as existing only if it opens and is a message, so the id of a folder gives false.
// The type is looked at only after a successful open.
inline bool MessageExists(IMAPISession* session, const Bytes& id) {
    ULONG type = 0;
    ComPtr<IUnknown> object;
    return SUCCEEDED(session->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, 0, &type,
                                        object.Put())) &&
           type == MAPI_MESSAGE;
}

// The base class makes the temporary device before this constructor's body runs and removes it
// last. Members go in reverse order, so session_ is released before store_ is destroyed; keep
// their declaration order.
class OperationsTest : public quilltest::DeviceTest {
protected:
    OperationsTest() {
        // The parent comes first because CreateDirectoryW makes only the last part of a path.
        CreateDirectoryW(u"\\Out", nullptr);
        CreateDirectoryW(u"\\Out\\smsBackup", nullptr);
        CreateDirectoryW(u"\\Out\\smsExport", nullptr);
        SetRegistryStr(u"OutputDir", u"\\Out");
        // Registers a pointer to a member, so it must not outlive the fixture.
        SetProgramStore(&store_);
        session_ = ComPtr<IMAPISession>::Adopt(SessionLogon());
    }
    // Runs before the members are destroyed, so the global pointer is cleared while store_ still
    // exists.
    ~OperationsTest() override { SetProgramStore(nullptr); }

    IMAPISession* Session() const { return session_.Get(); }
    // Backs up every message of every store in one backup, as the engine's
    // full backup walks them; returns how many were added to the archive.
    DWORD BackupAll(int clearMarks) {
        // BeginBackup and EndBackup enclose the whole walk, so all stores share one backup. The
        // total is the sum of what BackupMessage returns: results of 1, 0 and 1 give 2.
        BeginBackup(clearMarks);
        DWORD added = 0;
        WalkAllMessages(Session(), [&](qMsg& message) { added += BackupMessage(message); });
        EndBackup();
        return added;
    }
    std::filesystem::path Host(std::u16string_view phonePath) { return platform::HostPath(phonePath); }
    // Reads the archive afresh at each call, so a string taken before a backup can be compared
    // with one taken after it. Before the file exists the result is empty.
    std::string Archive() { return ReadHostFile(Host(u"\\Out\\smsBackup\\Messages.dat")); }
    std::string Index() { return ReadHostFile(Host(u"\\Out\\smsBackup\\Messages.ndx")); }
    std::string Folders() { return ReadHostFile(Host(u"\\Out\\smsBackup\\Folders.dat")); }

    xStore store_;
    ComPtr<IMAPISession> session_;
};

}  // namespace opstest
