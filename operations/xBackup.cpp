#include "operations/xBackup.h"

#include <exception>

#include "foundation/FatalError.h"
#include "operations/ArchiveRecord.h"
#include "store/ReentrantLockOrFatal.h"
#include "store/qMsg.h"

namespace {

std::unique_ptr<xBackup> currentBackup;

void PutDword(BYTE* out, DWORD value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

xBackup::xBackup(int clearMarks) : archive_(u"xBackup::xBackup") {
    if (clearMarks == 1) archive_.Index().ClearMarks();
}

xBackup::~xBackup() {
    if (std::uncaught_exceptions() == 0) Close();
}

void xBackup::Close() { archive_.Close(); }

DWORD xBackup::UpdateArchived(const qMsg& message) {
    DWORD position = archive_.Index().IndexOf(message.EntryID());
    Update(message, archive_.Index().Offset(position));
    archive_.Index().SetMark(position, 1);
    return 0;
}

DWORD xBackup::Backup(const qMsg& message) {
    folderIndex_ = archive_.Folders().AddFolder(message.FolderPath());
    // An entry once in the index stays there, so a message found needs no lock.
    if (archive_.Index().CheckID(message.EntryID())) return UpdateArchived(message);
    // Looking the message up, appending its record and entering it are one
    // step for all programs: two backups never both archive a message.
    ReentrantLockOrFatal lock(ARCHIVE_DIRECTORY, u"xBackup::Backup");
    archive_.Index().Refresh();
    if (archive_.Index().CheckID(message.EntryID())) return UpdateArchived(message);
    DWORD offset = Insert(message);
    archive_.Index().AddID(message.EntryID(), offset);
    // Written at once, so that a program ended later still has it indexed.
    if (std::fflush(archive_.Data()) != 0) FatalError(u"fwrite failed.", u"xBackup::Insert");
    archive_.Index().Save();
    return 1;
}

DWORD xBackup::Insert(const qMsg& message) {
    std::vector<BYTE> record = EncodeRecord(message, folderIndex_);
    ReentrantLockOrFatal lock(ARCHIVE_DIRECTORY, u"xBackup::Insert");
    if (std::fseek(archive_.Data(), 0, SEEK_END) != 0) FatalError(u"fseek failed.", u"xBackup::Insert");
    long end = std::ftell(archive_.Data());
    if (end < 0) FatalError(u"fseek failed.", u"xBackup::Insert");
    if (static_cast<std::uint64_t>(end) + record.size() > MAX_ARCHIVE_SIZE) {
        FatalError(u"MAX_ARCHIVE_SIZE exeed.", u"xBackup::Insert");
    }
    if (std::fwrite(record.data(), 1, record.size(), archive_.Data()) != record.size()) {
        FatalError(u"fwrite failed.", u"xBackup::Insert");
    }
    return static_cast<DWORD>(end);
}

void xBackup::Update(const qMsg& message, DWORD offset) {
    // The lengths before the two fields never change, so finding them needs no lock.
    FileCursor cursor(archive_.Data(), offset, UINT64_MAX, 512);
    ArchiveRecordHeader header;
    if (!DecodeRecordHeader(cursor, header)) return;
    if (header.folderIndex == folderIndex_ && header.messageFlags == message.MessageFlags()) return;
    // Both fields, with the bytes between them as they are, go out in one
    // write: an update that fails leaves the record as it was, not half
    // changed. Nothing else writes those bytes.
    std::vector<BYTE> fields(header.messageFlagsAt + 4 - header.folderIndexAt);
    const long at = static_cast<long>(offset + header.folderIndexAt);
    ReentrantLockOrFatal lock(ARCHIVE_DIRECTORY, u"xBackup::Update");
    if (std::fseek(archive_.Data(), at, SEEK_SET) != 0) FatalError(u"fseek failed.", u"xBackup::Update");
    if (std::fread(fields.data(), 1, fields.size(), archive_.Data()) != fields.size()) return;
    PutDword(fields.data(), folderIndex_);
    PutDword(fields.data() + fields.size() - 4, message.MessageFlags());
    if (std::fseek(archive_.Data(), at, SEEK_SET) != 0) FatalError(u"fseek failed.", u"xBackup::Update");
    if (std::fwrite(fields.data(), 1, fields.size(), archive_.Data()) != fields.size()) {
        FatalError(u"fwrite failed.", u"xBackup::Update");
    }
}

void xBackup::Repoint(std::span<const BYTE> oldId, const qMsg& message) {
    if (!archive_.Index().CheckID(oldId)) return;
    DWORD offset = archive_.Index().Offset(archive_.Index().IndexOf(oldId));
    folderIndex_ = archive_.Folders().AddFolder(message.FolderPath());
    Update(message, offset);
    // The record starts with its entry id's length and bytes; both ids are
    // 16 bytes (CheckID and UpdateID refuse others).
    std::vector<BYTE> field(4);
    PutDword(field.data(), message.EntryIDLength());
    field.insert(field.end(), message.EntryID().begin(), message.EntryID().end());
    archive_.Index().UpdateID(oldId, message.EntryID());
    ReentrantLockOrFatal lock(ARCHIVE_DIRECTORY, u"xBackup::Repoint");
    if (std::fseek(archive_.Data(), static_cast<long>(offset), SEEK_SET) != 0) {
        FatalError(u"fseek failed.", u"xBackup::Repoint");
    }
    if (std::fwrite(field.data(), 1, field.size(), archive_.Data()) != field.size()) {
        FatalError(u"fwrite failed.", u"xBackup::Repoint");
    }
}

void BeginBackup(int clearMarks) {
    EndBackup();
    currentBackup = std::make_unique<xBackup>(clearMarks);
}

DWORD BackupMessage(const qMsg& message) {
    return currentBackup ? currentBackup->Backup(message) : 0;
}

void EndBackup() {
    if (!currentBackup) return;
    std::unique_ptr<xBackup> ending = std::move(currentBackup);
    ending->Close();
}

void RepointBackup(std::span<const BYTE> oldId, const qMsg& message) {
    xBackup backup(0);
    backup.Repoint(oldId, message);
    backup.Close();
}
