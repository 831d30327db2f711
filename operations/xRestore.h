// Restore: re-creates from the backup archive (xBackup.h) the messages that
// no longer exist in the phone's stores, each in the folder where the
// archive last saw it (creating the folder, and its store, when missing).
//
// Mode 1 (normal) restores only the messages whose mark is 1: those that
// existed at the last full backup or were backed up or restored since. Mode
// 0 (extra) restores every message of the archive and marks all of them 1.
// A message counts as missing when its entry id no longer opens as a
// message. A re-created message gets a new entry id, which is written into
// its record at once and into the index before its group of messages is
// committed, so that later backups and restores treat it as the same
// message, also after a restore that was ended part way.
//
// Damaged records (a count above 15, a length running past the end of
// Messages.dat, an entry id that is not 16 bytes, a folder index outside the
// folder list) are skipped; restore goes on with the next one. So are records
// whose folder list line names no folder below a store's top
// (NamesFolderBelowTop: a damaged line), each with a line in the log.
//
// Runs beside other programs' backups: a record's entry id is rewritten under
// the archive's ReentrantLockOrFatal, and the index merges with their changes when
// it is written (xEntryID).
//
// Failures end the program through FatalError: "MyCreateFile failed." at
// "xRestore::xRestore", "fseek failed." at "xRestore::Load" and
// "xRestore::Update", "fwrite failed." at "xRestore::Update" (a record's new
// entry id that did not reach the file), and the failures of the message
// copy and the index.
#pragma once

#include <cstdint>
#include <optional>

#include "operations/ArchiveFiles.h"
#include "platform/messaging/MapiSession.h"
#include "platform/messaging/MapiWriteBatch.h"

class qMsg;

class xRestore {
public:
    // Loads the index and the folder list and opens Messages.dat.
    xRestore();
    // Close, unless the program is unwinding from a FatalError.
    ~xRestore();
    xRestore(const xRestore&) = delete;
    xRestore& operator=(const xRestore&) = delete;

    // Restores with `session` in `mode` (1 normal, 0 extra); returns the
    // number of messages re-created. The messages are committed in groups of
    // up to 256, each group whole or not at all; a failing commit is "Commit
    // failed." at "xRestore::Restore".
    DWORD Restore(IMAPISession* session, int mode);
    // Re-creates the message of the record at `offset` when it is missing:
    // 1 when it was re-created, else 0. Empties `copy` (qMsg::Free) after.
    // The new message is made and filled in one write batch, so other
    // programs see it whole or not at all; a failing commit is "Commit
    // failed." at "xRestore::RestoreOne".
    DWORD RestoreOne(qMsg& copy, DWORD offset);
    // The same for the index entry at `position` (whose offset is `offset`):
    // the message is looked for, and renamed in the index, by the entry's
    // id, which may be newer than its record's.
    DWORD RestoreOne(qMsg& copy, DWORD offset, std::optional<DWORD> position);
    // Whether the copy's entry id opens as a message; "OpenEntry failed." at
    // "xRestore::Exists" when the store cannot tell (a read error).
    bool Exists(const qMsg& copy);
    // Fills the copy from the record at `offset`; false, leaving the copy
    // as it was, when the record is damaged.
    bool Load(qMsg& copy, DWORD offset);
    // Writes the copy's entry id (length and bytes) into the record at `offset`.
    void Update(const qMsg& copy, DWORD offset);
    // Saves the index, then commits the group of restored messages.
    void CommitRestored(std::optional<platform::MessageWriteBatch>& group);

    // Closes Messages.dat, then writes the folder list and the index.
    void Close();

    xEntryID& Index() { return archive_.Index(); }
    xFolder& Folders() { return archive_.Folders(); }
    DWORD FolderIndex() const { return folderIndex_; }

private:
    ArchiveFiles archive_;
    std::uint64_t dataSize_ = 0;
    DWORD folderIndex_ = 0;
};

// Logs on, restores in `mode` (1 normal, 0 extra) and logs off; returns the
// number of messages re-created.
DWORD RestoreMessages(int mode);
