/*
 * Carries out the user's actions on one message, opening it afresh from its entry id where needed,
 * so the calls share no state in memory. ReadMessage gathers the summary, parent folder, body and
 * attachment list, and SaveAttachment takes an attachment number from that list. DeleteMessage
 * relies on MoveMessage for the first stage of a deletion, and DeletesForGood tells beforehand
 * which stage it will be.
 */
#include "tools/messages/MessageActions.h"

#include <cstring>
#include <fstream>

#include "platform/base/Utf.h"
#include "platform/messaging/PropValues.h"
#include "tools/messages/FolderList.h"

namespace messages {
namespace {

// Collects chunks of up to 4096 bytes until a read fails or yields nothing, and returns what has
// arrived by then.
std::string ReadStream(IStream* stream) {
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) bytes.append(buffer, read);
    return bytes;
}

std::u16string BodyText(IMessage* message) {
    ComPtr<IStream> stream;
    if (FAILED(message->OpenProperty(PR_BODY_W, nullptr, 0, 0, stream.Put()))) return u"";
    std::string bytes = ReadStream(stream.Get());
    // The body arrives as raw bytes, two for each UTF-16 unit. The division drops an odd last
    // byte, so 7 bytes give 3 units and the copy below stays within both buffers.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

std::vector<MessageAttachment> Attachments(IMessage* message) {
    std::vector<MessageAttachment> found;
    ComPtr<IMAPITable> table;
    if (FAILED(message->GetAttachmentTable(0, table.Put()))) return found;
    static const ULONG kColumns[] = {PR_ATTACH_NUM, PR_ATTACH_FILENAME, PR_ATTACH_SIZE};
    SPropTagArray columns{3, kColumns};
    SRowSet* raw = nullptr;
    if (FAILED(table->SetColumns(&columns, 0)) || FAILED(table->QueryRows(1 << 30, 0, &raw))) return found;
    RowSet rows(raw);
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue* p = rows->aRow[i].lpProps;
        MessageAttachment attachment;
        // This number is what SaveAttachment later passes to OpenAttach; the row index stands in
        // when the column holds no number.
        attachment.number = p[0].ulPropTag == PR_ATTACH_NUM ? p[0].Value.ul : i;
        attachment.fileName = phone::TextValue(p[1], PR_ATTACH_FILENAME).value_or(u"");
        attachment.size = p[2].ulPropTag == PR_ATTACH_SIZE ? p[2].Value.ul : 0;
        found.push_back(std::move(attachment));
    }
    return found;
}

// An empty id means failure to the callers: MoveMessage and DeleteMessage both stop on it.
phone::EntryId ParentOf(IMAPISession* session, const EntryId& entryId) {
    ComPtr<IMessage> message = phone::OpenMessage(session, entryId);
    if (!message) return {};
    MapiBuffer<SPropValue> parent = phone::ReadProps(message.Get(), {PR_PARENT_ENTRYID});
    return parent ? phone::BinaryValue(parent[0], PR_PARENT_ENTRYID) : phone::EntryId();
}

// A file name that stays inside the folder it is written to.
std::string SafeFileName(const std::u16string& name, ULONG number) {
    std::string safe;
    // With the separators replaced, "../a.jpg" becomes ".._a.jpg", a plain name. Going byte by
    // byte is fine in UTF-8, where these ASCII values never occur inside a longer character.
    for (char c : platform::ToUtf8(name)) safe += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    // These names would denote no file, the folder itself or its parent, so the attachment number
    // makes a name instead, such as "attachment-3".
    if (safe.empty() || safe == "." || safe == "..") safe = "attachment-" + std::to_string(number);
    return safe;
}

}  // namespace

std::optional<MessageDetail> ReadMessage(IMAPISession* session, const EntryId& entryId) {
    std::optional<MessageSummary> summary = ReadSummary(session, entryId);
    if (!summary) return std::nullopt;
    ComPtr<IMessage> message = phone::OpenMessage(session, entryId);
    // ReadSummary opened the message on its own, so it may have gone before this second opening.
    if (!message) return std::nullopt;
    MessageDetail detail;
    detail.summary = std::move(*summary);
    MapiBuffer<SPropValue> parent = phone::ReadProps(message.Get(), {PR_PARENT_ENTRYID});
    if (parent) detail.folderId = phone::BinaryValue(parent[0], PR_PARENT_ENTRYID);
    detail.folderPath = phone::FolderPathOf(session, detail.folderId);
    detail.body = BodyText(message.Get());
    detail.attachments = Attachments(message.Get());
    return detail;
}

bool MarkRead(IMAPISession* session, const EntryId& entryId) {
    ComPtr<IMessage> message = phone::OpenMessage(session, entryId);
    if (!message) return false;
    MapiBuffer<SPropValue> flags = phone::ReadProps(message.Get(), {PR_MESSAGE_FLAGS});
    ULONG value = flags && flags[0].ulPropTag == PR_MESSAGE_FLAGS ? flags[0].Value.ul : 0;
    if ((value & MSGFLAG_READ) != 0) return true;
    // SetProps replaces the whole value, so the flags already set are written back along with the
    // new one.
    SPropValue update = NumberPropValue(PR_MESSAGE_FLAGS, value | MSGFLAG_READ);
    return SUCCEEDED(message->SetProps(1, &update, nullptr));
}

bool MoveMessage(IMAPISession* session, const EntryId& entryId, const EntryId& folderId) {
    phone::EntryId parentId = ParentOf(session, entryId);
    if (parentId.empty()) return false;
    // A message already in the target folder counts as moved, without a call to CopyMessages.
    if (parentId == folderId) return true;
    ComPtr<IMAPIFolder> from = phone::OpenFolder(session, parentId);
    ComPtr<IMAPIFolder> to = phone::OpenFolder(session, folderId);
    if (!from || !to) return false;
    // SBinary wants a pointer to non-const bytes, so the list points into this local copy, which
    // has to outlive the call.
    EntryId id = entryId;
    SBinary entry{static_cast<ULONG>(id.size()), id.data()};
    ENTRYLIST list{1, &entry};
    return SUCCEEDED(from->CopyMessages(&list, nullptr, to.Get(), 0, nullptr, MESSAGE_MOVE));
}

bool DeletesForGood(phone::PhoneSession& session, const MessageDetail& message) {
    EntryId deletedItems = SmsStoreFolder(session, PR_IPM_WASTEBASKET_ENTRYID);
    // Mirrors the choice in DeleteMessage and has to change with it, or the user is asked about
    // the wrong outcome. It uses the folder recorded by ReadMessage, while DeleteMessage reads the
    // parent afresh.
    return deletedItems.empty() || message.folderId == deletedItems;
}

Deletion DeleteMessage(phone::PhoneSession& session, const EntryId& entryId) {
    EntryId parentId = ParentOf(session.Get(), entryId);
    if (parentId.empty()) return Deletion::Failed;
    EntryId deletedItems = SmsStoreFolder(session, PR_IPM_WASTEBASKET_ENTRYID);
    // From any other folder, of whichever store, the message first goes to the SMS store's Deleted
    // Items; a second deletion from there reaches the code below.
    if (!deletedItems.empty() && parentId != deletedItems) {
        return MoveMessage(session.Get(), entryId, deletedItems) ? Deletion::MovedToDeletedItems : Deletion::Failed;
    }
    ComPtr<IMAPIFolder> folder = phone::OpenFolder(session.Get(), parentId);
    EntryId id = entryId;
    SBinary entry{static_cast<ULONG>(id.size()), id.data()};
    ENTRYLIST list{1, &entry};
    if (!folder || FAILED(folder->DeleteMessages(&list, 0, nullptr, 0))) return Deletion::Failed;
    return Deletion::DeletedForGood;
}

std::optional<std::filesystem::path> SaveAttachment(IMAPISession* session, const EntryId& entryId, ULONG number,
                                                    const std::filesystem::path& directory) {
    ComPtr<IMessage> message = phone::OpenMessage(session, entryId);
    ComPtr<IAttach> attach;
    if (!message || FAILED(message->OpenAttach(number, nullptr, 0, attach.Put()))) return std::nullopt;
    MapiBuffer<SPropValue> name = phone::ReadProps(attach.Get(), {PR_ATTACH_FILENAME});
    ComPtr<IStream> stream;
    // The data stream is opened before the disk is touched, so an attachment without one leaves no
    // directory or file behind.
    if (FAILED(attach->OpenProperty(PR_ATTACH_DATA_BIN, nullptr, 0, 0, stream.Put()))) return std::nullopt;
    std::string data = ReadStream(stream.Get());
    std::error_code error;
    // The error code keeps this from throwing; if the directory is still missing, opening the file
    // fails and is noticed at the end.
    std::filesystem::create_directories(directory, error);
    std::filesystem::path path =
        directory / SafeFileName(name ? phone::TextValue(name[0], PR_ATTACH_FILENAME).value_or(u"") : u"", number);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    file.close();
    // Closing flushes the last bytes, so one check here covers a failed open, write or flush.
    if (!file) return std::nullopt;
    return path;
}

}  // namespace messages
