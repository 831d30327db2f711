// The backup archive: every message ever backed up, so that restore can
// re-create the ones that have since disappeared. Three files in
// "smsBackup" under the output directory:
//   "Messages.dat"  the records (ArchiveRecord.h), appended one after another;
//   "Messages.ndx"  the index (xEntryID): per message its entry id, the
//                   offset of its record and its mark;
//   "Folders.dat"   the folder list (xFolder) that records refer to by index.
// A message is stored once: backing it up again only brings the folder index
// and the message flags of its record up to date in place.
//
// Marks: 1 for every message a backup or a restore handled since the marks
// were last cleared; only a full backup (BeginBackup(1)) clears them, so
// after it the marks 0 are messages that no longer existed.
//
// Programs side by side: the engine, the rule client and the organizer may
// each hold an xBackup at the same time, and none waits for another's run.
// Records are appended under the directory's ReentrantLockOrFatal (the end of the
// file taken as the offset and the whole record written while the lock is
// held), the in-place updates are written under it too, and the index and
// the folder list merge with the other programs' changes when they are
// written (xEntryID, xFolder). Under the same lock a message is looked up in
// the index as it is now, and a new record's entry is appended to the index
// at once: two programs never both archive one message, and a program that
// ends part way leaves its records indexed (mark changes reach the index at
// EndBackup).
//
// Failures end the program through FatalError: "MyCreateFile failed." at
// "xBackup::xBackup", "fseek failed." at "xBackup::Insert",
// "xBackup::Update" and "xBackup::Repoint", "fwrite failed." at "xBackup::Insert" (a record that
// could not be written whole is never indexed), "xBackup::Update" (the
// record's folder index and flags, written in one piece, stay as they were)
// and "xBackup::Repoint", "MAX_ARCHIVE_SIZE exeed."
// at "xBackup::Insert" when Messages.dat would pass the 32-bit offsets, and
// the failures of the index and the folder list.
#pragma once

#include <cstdint>
#include <span>

#include "operations/ArchiveFiles.h"
#include "platform/base/WinTypes.h"

class qMsg;

// Messages.dat stays within what 32-bit record offsets reach.
inline constexpr std::uint64_t MAX_ARCHIVE_SIZE = 0xFFFFFFFFull;

class xBackup {
public:
    // Loads the index and the folder list; with `clearMarks` 1 clears every
    // mark; opens Messages.dat (created when missing).
    explicit xBackup(int clearMarks);
    // Close, unless the program is unwinding from a FatalError.
    ~xBackup();
    xBackup(const xBackup&) = delete;
    xBackup& operator=(const xBackup&) = delete;

    // Backs up `message` (read with qMsg::GetMAPI, carrying its folder path):
    // 1 when a record was appended, 0 when the existing record was updated.
    DWORD Backup(const qMsg& message);
    // Appends the record of `message` with the current folder index and
    // returns its offset.
    DWORD Insert(const qMsg& message);
    // Writes the current folder index and the message flags of `message`
    // into the record at `offset`. A record that cannot be read there is left alone.
    void Update(const qMsg& message, DWORD offset);
    // Update of the indexed record of `message`, and its mark set; returns 0.
    DWORD UpdateArchived(const qMsg& message);

    // Makes the archive name `message` where it named the message `oldId`:
    // the record's entry id, folder index and message flags, and the index
    // entry's id. For a message that was moved into a new one (whose old one
    // goes away), so that a restore does not bring the old one back. Nothing
    // changes when `oldId` was never backed up.
    void Repoint(std::span<const BYTE> oldId, const qMsg& message);

    // Closes Messages.dat, then writes the folder list and the index.
    void Close();

    xEntryID& Index() { return archive_.Index(); }
    xFolder& Folders() { return archive_.Folders(); }

private:
    ArchiveFiles archive_;
    DWORD folderIndex_ = 0;
};

// The program's current backup (at most one): BeginBackup creates it (ending
// one that is still open), BackupMessage backs a message up with it
// (0 without one), EndBackup writes and closes it. The engine's full
// backup passes 1, every other backup 0.
void BeginBackup(int clearMarks);
DWORD BackupMessage(const qMsg& message);
void EndBackup();

// Opens the archive, Repoint(oldId, message), writes and closes it.
void RepointBackup(std::span<const BYTE> oldId, const qMsg& message);
