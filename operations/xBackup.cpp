#include "operations/xBackup.h"

#include <exception>

#include "foundation/log.h"
#include "foundation/settings.h"
#include "operations/ArchiveData.h"
#include "operations/ArchiveRecord.h"
#include "store/NamedFileLock.h"
#include "store/qMsg.h"

namespace {

constexpr std::u16string_view kDirectory = u"smsBackup";

std::unique_ptr<xBackup> currentBackup;

void PutDword(BYTE* out, DWORD value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

xBackup::xBackup(int clearMarks) {
    // The organizer creates the directory at its start; the engine and the
    // rule client may run before it ever did.
    MyCreateDir(OutputDir(), kDirectory, u"");
    index_ = std::make_unique<xEntryID>(kDirectory, u"Messages.ndx");
    folders_ = std::make_unique<xFolder>();
    if (clearMarks == 1) index_->ClearMarks();
    data_ = OpenArchiveData(u"xBackup::xBackup");
}

xBackup::~xBackup() {
    if (std::uncaught_exceptions() == 0) Close();
    if (data_ != nullptr) std::fclose(data_);
}

void xBackup::Close() {
    if (data_ != nullptr) std::fclose(data_);
    data_ = nullptr;
    if (folders_) folders_->Save();
    folders_.reset();
    if (index_) index_->Save();
    index_.reset();
}

DWORD xBackup::Backup(const qMsg& message) {
    folderIndex_ = folders_->AddFolder(message.FolderPath());
    if (index_->CheckID(message.EntryID())) {
        DWORD position = index_->IndexOf(message.EntryID());
        Update(message, index_->Offset(position));
        index_->SetMark(position, 1);
        return 0;
    }
    DWORD offset = Insert(message);
    index_->AddID(message.EntryID(), offset);
    return 1;
}

DWORD xBackup::Insert(const qMsg& message) {
    std::vector<BYTE> record = EncodeRecord(message, folderIndex_);
    NamedFileLock lock(kDirectory, u"xBackup::Insert");
    if (std::fseek(data_, 0, SEEK_END) != 0) FatalError(u"fseek failed.", u"xBackup::Insert");
    long end = std::ftell(data_);
    if (end < 0) FatalError(u"fseek failed.", u"xBackup::Insert");
    if (static_cast<std::uint64_t>(end) + record.size() > MAX_ARCHIVE_SIZE) {
        FatalError(u"MAX_ARCHIVE_SIZE exeed.", u"xBackup::Insert");
    }
    if (std::fwrite(record.data(), 1, record.size(), data_) != record.size()) {
        FatalError(u"fwrite failed.", u"xBackup::Insert");
    }
    return static_cast<DWORD>(end);
}

void xBackup::Update(const qMsg& message, DWORD offset) {
    // The lengths before the two fields never change, so finding them needs no lock.
    FileCursor cursor(data_, offset, UINT64_MAX, 512);
    ArchiveRecordHeader header;
    if (!DecodeRecordHeader(cursor, header)) return;
    if (header.folderIndex == folderIndex_ && header.messageFlags == message.MessageFlags()) return;
    BYTE value[4];
    NamedFileLock lock(kDirectory, u"xBackup::Update");
    if (std::fseek(data_, static_cast<long>(offset + header.folderIndexAt), SEEK_SET) != 0) {
        FatalError(u"fseek failed.", u"xBackup::Update");
    }
    PutDword(value, folderIndex_);
    std::fwrite(value, 1, 4, data_);
    if (std::fseek(data_, static_cast<long>(offset + header.messageFlagsAt), SEEK_SET) != 0) {
        FatalError(u"fseek failed.", u"xBackup::Update");
    }
    PutDword(value, message.MessageFlags());
    std::fwrite(value, 1, 4, data_);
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
