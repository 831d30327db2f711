#include "operations/xRestore.h"

#include <exception>
#include <optional>

#include "foundation/FatalError.h"
#include "foundation/LogFile.h"
#include "operations/ArchiveRecord.h"
#include "platform/messaging/MapiWriteBatch.h"
#include "platform/base/Utf.h"
#include "store/ReentrantLockOrFatal.h"
#include "store/Session.h"
#include "store/qMsg.h"
#include "store/xStore.h"

namespace {

void Fill(qMsg& copy, const ArchiveRecord& record) {
    copy.SetEntryID(record.entryId);
    copy.SetSubjectPrefix(record.subjectPrefix);
    copy.SetSubject(record.subject);
    copy.SetSenderName(record.senderName);
    copy.SetSenderEmail(record.senderEmail);
    copy.SetMsgStatus(record.msgStatus);
    copy.SetMessageSize(record.messageSize);
    copy.SetContentLength(record.contentLength);
    copy.SetMessageFlags(record.messageFlags);
    copy.SetDeliveryTime(record.deliveryTime);
    copy.SetLastModificationTime(record.lastModificationTime);
    copy.SetMessageClass(record.messageClass);
    copy.SetServiceName(record.serviceName);
    copy.SetRecipientCount(static_cast<DWORD>(record.recipients.size()));
    for (DWORD i = 0; i < record.recipients.size(); ++i) {
        const ArchiveRecipient& recipient = record.recipients[i];
        copy.SetRecipientType(i, recipient.type);
        copy.SetRecipientAddrType(i, recipient.addrType);
        copy.SetRecipientEmail(i, recipient.email);
        copy.SetRecipientName(i, recipient.name);
    }
    copy.SetBody(record.body);
    copy.SetHasAttach(record.hasAttach);
    copy.SetAttachmentCount(static_cast<DWORD>(record.attachments.size()));
    for (DWORD j = 0; j < record.attachments.size(); ++j) {
        const ArchiveAttachment& attachment = record.attachments[j];
        copy.SetAttachNum(j, attachment.num);
        copy.SetAttachSize(j, static_cast<DWORD>(attachment.data.size()));
        copy.SetAttachMethod(j, attachment.method);
        copy.SetAttachFileName(j, attachment.fileName);
        copy.SetAttachData(j, attachment.data);
    }
}

}  // namespace

xRestore::xRestore() : archive_(u"xRestore::xRestore") {
    // Every record the loaded index names lies before the end seen now.
    if (std::fseek(archive_.Data(), 0, SEEK_END) == 0) {
        long end = std::ftell(archive_.Data());
        dataSize_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
}

xRestore::~xRestore() {
    if (std::uncaught_exceptions() == 0) Close();
}

void xRestore::Close() { archive_.Close(); }

namespace {

// Restored messages are committed in groups: a commit costs more than
// writing a message, and a group is kept whole or not at all like one
// message, and the index is saved before each group. A group holds the
// store's write lock for some milliseconds only.
constexpr DWORD kMessagesPerCommit = 256;

void CommitGroup(std::optional<platform::MessageWriteBatch>& group) {
    if (group && !group->Commit()) FatalError(u"Commit failed.", u"xRestore::Restore");
    group.reset();
}

}  // namespace

void xRestore::CommitRestored(std::optional<platform::MessageWriteBatch>& group) {
    // The index learns the new ids before the messages appear: a program
    // ended in between leaves ids that open nothing, which the next restore
    // restores again, never a restored message that a backup takes for new.
    if (std::fflush(archive_.Data()) != 0) FatalError(u"fwrite failed.", u"xRestore::Update");
    archive_.Index().Save();
    CommitGroup(group);
}

DWORD xRestore::Restore(IMAPISession* session, int mode) {
    qMsg copy(session);
    DWORD total = 0;
    DWORD inGroup = 0;
    std::optional<platform::MessageWriteBatch> group;
    for (DWORD position = 0; position < archive_.Index().Count(); ++position) {
        if (mode == 1 && archive_.Index().Mark(position) != 1) continue;
        if (!group) group.emplace(session);
        DWORD restored = RestoreOne(copy, archive_.Index().Offset(position), position);
        archive_.Index().SetMark(position, 1);
        total += restored;
        inGroup += restored;
        if (inGroup == kMessagesPerCommit) {
            CommitRestored(group);
            inGroup = 0;
        }
    }
    if (inGroup > 0) {
        CommitRestored(group);
    } else {
        CommitGroup(group);
    }
    return total;
}

DWORD xRestore::RestoreOne(qMsg& copy, DWORD offset) { return RestoreOne(copy, offset, std::nullopt); }

DWORD xRestore::RestoreOne(qMsg& copy, DWORD offset, std::optional<DWORD> position) {
    DWORD result = 0;
    bool sound =
        Load(copy, offset) && copy.EntryIDLength() == LEN_ENTRYID && folderIndex_ < archive_.Folders().Count();
    // The index names the message as it last was; the record's own id may
    // be older when a restore that re-created it ended before its record
    // reached the file.
    if (sound && position) copy.SetEntryID(archive_.Index().ID(*position));
    if (sound && !NamesFolderBelowTop(archive_.Folders().Folder(folderIndex_))) {
        // A damaged line of the folder list: the message would go where no
        // bulk command finds it, or its path cannot be opened at all.
        LogText(u"Restore skips the record at " + platform::DecimalText(offset) +
                u": its folder list line names no folder.");
        sound = false;
    }
    if (sound) {
        copy.SetFolderPath(archive_.Folders().Folder(folderIndex_));
        if (!Exists(copy)) {
            std::vector<BYTE> oldId(copy.EntryID().begin(), copy.EntryID().end());
            {
                // The message appears whole or not at all, in one commit.
                platform::MessageWriteBatch batch(copy.Session());
                copy.CreateMessage();
                copy.SetMAPI();
                if (!batch.Commit()) FatalError(u"Commit failed.", u"xRestore::RestoreOne");
            }
            archive_.Index().UpdateID(oldId, copy.EntryID());
            Update(copy, offset);
            result = 1;
        }
    }
    copy.Free();
    return result;
}

bool xRestore::Exists(const qMsg& copy) {
    ULONG type = 0;
    ComPtr<IUnknown> object;
    HRESULT result = copy.Session()->OpenEntry(copy.EntryIDLength(), copy.EntryID().data(), nullptr, 0, &type,
                                               object.Put());
    // A message that could not be read may well be there: re-creating it
    // would make a second one.
    if (FAILED(result) && result != MAPI_E_NOT_FOUND && result != MAPI_E_INVALID_ENTRYID) {
        FatalError(u"OpenEntry failed.", u"xRestore::Exists");
    }
    return SUCCEEDED(result) && object && type == MAPI_MESSAGE;
}

bool xRestore::Load(qMsg& copy, DWORD offset) {
    if (std::fseek(archive_.Data(), static_cast<long>(offset), SEEK_SET) != 0)
        FatalError(u"fseek failed.", u"xRestore::Load");
    FileCursor cursor(archive_.Data(), offset, dataSize_, 2048);
    ArchiveRecord record;
    bool sound = DecodeRecord(cursor, record);
    folderIndex_ = record.folderIndex;
    if (sound) Fill(copy, record);
    return sound;
}

void xRestore::Update(const qMsg& copy, DWORD offset) {
    std::vector<BYTE> field(4);
    DWORD length = copy.EntryIDLength();
    for (int i = 0; i < 4; ++i) field[i] = static_cast<BYTE>(length >> (8 * i));
    field.insert(field.end(), copy.EntryID().begin(), copy.EntryID().end());
    ReentrantLockOrFatal lock(ARCHIVE_DIRECTORY, u"xRestore::Update");
    if (std::fseek(archive_.Data(), static_cast<long>(offset), SEEK_SET) != 0)
        FatalError(u"fseek failed.", u"xRestore::Update");
    if (std::fwrite(field.data(), 1, field.size(), archive_.Data()) != field.size()) {
        FatalError(u"fwrite failed.", u"xRestore::Update");
    }
}

DWORD RestoreMessages(int mode) {
    ScopedSession session;
    DWORD total = 0;
    {
        xRestore restore;
        total = restore.Restore(session.Get(), mode);
        restore.Close();
    }
    session.Logoff();
    return total;
}
