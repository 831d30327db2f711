// The text export: messages written as readable text files into "smsExport"
// under the output directory, in a tree of directories that mirrors each
// message's folder path ("SMS/Inbox" goes to "smsExport\SMS\Inbox"), one
// numbered text file per message ("007_John_555.txt"), with its attachments
// ("007_photo.jpg") and, for a multimedia message (class "IPM.MMS"), the
// matching part file of the MMS client's content folder
// ("My Documents\UAContents\MMS UA") beside it.
//
// Each message is exported once: the export index (xEntryID of
// "smsExport\Messages.ndx", offsets 0) lists every message ever exported.
// ExportOne takes a message (reads what its files need) and the export
// writes the messages it took in groups: when a group is full, at Flush and
// at Close. The groups after the first are written on a thread of the
// export's own (WorkerThread), so that their files are written while the
// caller reads the next messages; the groups are written one after another
// in the order they were taken, so the files, their numbers and their
// contents are those of groups written in turn by the caller. (Where every
// write waits for the disk, the caller writes each group itself: there the
// disk is all the cost.) The first message an export object writes into a
// directory numbers its file one past the count of ".txt" files there;
// later ones count on, and past the count again when another program wrote
// text files there meanwhile.
//
// Text files are UTF-8 with line feeds, appended to ("a"):
//   From: <sender address>
//   To: <address 1>, <name 1>, <address 2>, ...
//   Subject: <prefix><subject>
//   <delivery time>            (only when it has both halves)
//   <last modification time>   (only when it has both halves)
//   Size: <message size> bytes
//   <body up to its first zero character>
//
// Names that come from outside (attachment file names, MMS part names, the
// folder names of the path) never lead out of the message's export
// directory: SafeFileName and ExportDirPart reduce them.
//
// Programs side by side: under the export directory's ReentrantLockOrFatal a group
// is checked against the index as it is now, its files are written and its
// entries are appended in one write, so no program's text lands in the
// middle of another's and no two programs export the same message. The lock
// is held for one group (at most kExportGroup messages), never for a whole
// run; groups written back to back take it again at once, so another
// program's export may wait for the groups of a run that are ready. A
// program that ends part way (killed) leaves every message it wrote
// entered or recorded in the journal (ExportJournal.h), from which the next
// export enters it; a text file it had made or begun and not finished is
// cut back, or removed when its group made it, and its message is written
// again, whole.
//
// Failures end the program through FatalError: "MyCreateFile failed." at
// "xExport::ExportOne", "xExport::GetAttachments" and "xExport::DecodeMMS",
// "MAX_FILE_SAME_SIZE exeed." at "GetMMSFiles", "MAX_EXPORT_DIR exeed." at
// "xExport::AddDir", "_wfopen failed." and "fwrite failed." of the journal
// at "xExport::Flush", and the failures of MyCreateDir and the export index.
// A message's files are written when its group is, so their failures are
// reported by a later call: those of a group written on the export's thread
// by the next ExportOne (before it takes anything), by Flush or by Close,
// always on the caller's thread, and no group taken after a failed one is
// written.
// Each directory's path is resolved when the export object first writes
// into it: one removed or renamed by another program while the object lives
// is not found again, and its next text file fails as "MyCreateFile failed.".
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/DataFiles.h"
#include "foundation/WorkerThread.h"
#include "operations/ExportJournal.h"
#include "platform/device/FileSystem.h"
#include "platform/base/WinTypes.h"
#include "store/qMsg.h"
#include "store/xEntryID.h"

inline constexpr DWORD MAX_EXPORT_DIR = 1000;
inline constexpr DWORD MAX_FILE_SAME_SIZE = 100;
// Messages written under one hold of the export lock, with one index append.
inline constexpr std::size_t kExportGroup = 64;
// Bytes of text and attachments a group holds at most before it is written.
inline constexpr std::size_t kExportGroupBytes = 1 << 20;
// Threads that write a group's files side by side, and the messages each
// has at least. Two: the messages of a group are mostly of one folder, and
// the entries of one directory are made one at a time, so that more writers
// would wait for each other.
inline constexpr std::size_t kExportWriters = 2;
inline constexpr std::size_t kFilesPerWriter = 8;

// The MMS client's content folder.
inline constexpr std::u16string_view kMmsFolder = u"My Documents\\UAContents\\MMS UA";

// The files of the MMS content folder whose size (low 32 bits) is `size`,
// in the order found; directories are no part files. A 101st match ends the
// program with "MAX_FILE_SAME_SIZE exeed." at "GetMMSFiles".
std::vector<WIN32_FIND_DATAW> GetMMSFiles(DWORD size);

// A name from outside made safe as one file name: cut at its first zero
// character and reduced to its last component that is neither empty, "." nor
// ".." ("\" and "/" separate components); "unnamed" when none is left.
std::u16string SafeFileName(std::u16string_view name);

// A folder name made safe as one directory of the export tree: "\" becomes
// "_", and "." or ".." becomes "_".
std::u16string ExportDirPart(std::u16string_view part);

class xExport {
public:
    // Loads the export index and copies the output directory.
    xExport();
    // Close, unless the program is unwinding from a FatalError.
    ~xExport();
    xExport(const xExport&) = delete;
    xExport& operator=(const xExport&) = delete;

    // Takes `message` (read with qMsg::GetMAPI, carrying its folder path)
    // for export: 1 when it was taken (its files are written with its group,
    // which is handed to the export's thread when it is full), 0 when it was
    // exported before or taken already. A message another program exports
    // before the group is written is left to that program's files. Reports
    // first the failure of a group written meanwhile.
    DWORD ExportOne(const qMsg& message);
    // Writes the messages taken and not yet written, and returns once every
    // group taken is written (or reports the failure of one).
    void Flush();

    bool HasDir(std::u16string_view relativeDir) const;
    void AddDir(std::u16string_view relativeDir, DWORD firstNumber);
    // The directory's position in the list; 0 when it is not there.
    DWORD DirIndex(std::u16string_view relativeDir) const;
    // The number the next text file of the directory gets, as of the last
    // Flush (the export's thread counts on while it writes).
    DWORD NextNumber(DWORD dirIndex) const { return dirs_.at(dirIndex)->nextNumber; }

    // The text file's name for number `n`: "%03d " and the recipients'
    // names and addresses (or the sender address), through CleanFileName,
    // then ".txt"; shortened where the path would pass LEN_PATH.
    std::u16string MakeFileName(const qMsg& message, DWORD n, std::u16string_view relativeDir) const;

    // Writes the messages taken (Flush) and the export index.
    void Close();

    xEntryID& Index() { return *index_; }

private:
    // A directory of the export tree met by this object. Its place is
    // fixed, so that the groups being written point at it while the caller
    // adds others.
    struct Directory {
        std::u16string relative;
        // Resolved when it was added: a message's text file is created and
        // counted there without resolving it again.
        DataDirectory host;
        // The number of its next text file: set when it is added, then
        // counted on by the group writes alone.
        DWORD nextNumber = 0;
    };

    // A message taken and not yet written: what its files need.
    struct Taken {
        std::vector<BYTE> id;
        Directory* dir = nullptr;
        std::u16string nameTail;  // the file name after its number, cleaned
        std::string text;         // lines 1 to 7 in UTF-8
        std::vector<qMsgAttachment> attachments;
        std::u16string mmsPart;  // the MMS part file to copy; empty for none
        DWORD mmsSize = 0;
    };

    // Where a message of a group is written: its number and its text file's
    // name, given as the group is numbered.
    struct Placed {
        DWORD n = 0;
        std::u16string textName;
        std::string textHostPath;  // the text file as the numbering found it
    };

    // A file of a message that could not be created: "MyCreateFile failed."
    // at `place`.
    struct FileFailure {
        std::u16string_view place;
    };

    std::u16string TextFileName(const Taken& message, DWORD n) const;
    // Hands the messages taken to the export's thread as one group (or,
    // where the disk is waited for, writes them).
    void HandOver();
    // Checks `group` against the index as it is now, then writes its files,
    // its journal and its index entries, under the export lock. Runs on the
    // export's thread, or on the caller's where there is none.
    void WriteGroup(std::vector<Taken>& group);
    // Writes each message of `group` where `places` says, a few at a time.
    void WriteFiles(const std::vector<Taken>& group, const std::vector<Placed>& places);
    // Writes `message`'s files at `place`: attachments, MMS part, and last
    // its text file, so that a text file written means its message is.
    // Safe to call from several threads for messages of their own.
    std::optional<FileFailure> WriteTaken(const Taken& message, const Placed& place) const;
    // Attachments whose names come out alike (as "", "." and ".." all give
    // "unnamed", or two files of one name) each keep a file of their own:
    // a later one gets "_" and its position (from 1) before its extension
    // ("001_unnamed", "001_unnamed_2"). `used` holds the (case-folded) names
    // the message's files have taken already, the text file's among them,
    // and gets each attachment's.
    std::optional<FileFailure> GetAttachments(const Taken& message, DWORD n, std::set<std::u16string>& used) const;
    // The MMS part file that belongs to `message`, if any.
    static std::u16string FindMMSPart(const qMsg& message);
    // The part's copy, named apart from the names in `used` as an
    // attachment after the message's last one would be.
    std::optional<FileFailure> DecodeMMS(const Taken& message, DWORD n, std::set<std::u16string>& used) const;
    // Enters the messages of a group that a program wrote before it ended
    // and that never reached the index (ExportJournal.h).
    void RecoverJournal();

    // `name` shortened (keeping a short extension) so that its path in
    // `relativeDir` stays within LEN_PATH.
    std::u16string FitName(std::u16string_view relativeDir, std::u16string name) const;

    // The index is read by the caller's ExportOne and changed by the group
    // writes: each holds indexMutex_ while it uses it.
    std::mutex indexMutex_;
    std::unique_ptr<xEntryID> index_;
    std::u16string outputDir_;
    std::vector<std::unique_ptr<Directory>> dirs_;
    std::unordered_map<std::u16string, DWORD> dirIndex_;
    // The folder path of the message taken last and its directory.
    std::u16string lastFolderPath_;
    Directory* lastDir_ = nullptr;
    // Used by the group writes, and by the caller before the first group.
    std::unique_ptr<ExportJournal> journal_;
    std::string exportHostDir_;     // "smsExport" on the host, below which the journal names files
    bool journalRecovered_ = false;  // the journal has been looked at by this object
    bool synchronousDisk_ = false;  // the export directory's writes wait for the disk
    bool wroteFirstGroup_ = false;  // the caller wrote the first full group itself
    // The caller's: the messages of the group being filled, and the ids of
    // every message taken whose group may not be written yet.
    std::vector<Taken> taken_;
    std::size_t takenBytes_ = 0;
    std::set<std::vector<BYTE>> takenIds_;
    // The threads that help write a group's files (WriteFiles), kept from
    // group to group; used by whichever thread writes the group.
    std::vector<std::unique_ptr<WorkerThread>> fileWriters_;
    // The export's thread, from the second full group on. Last: it ends
    // (finishing the group it writes, with its helpers) before what the
    // group writes use.
    std::unique_ptr<WorkerThread> worker_;
};

// `name` itself when no earlier name in `used` equals it without regard to
// case (the device's file names are matched so), else `name` with "_" and
// a number of `position` + 1 or more inserted before a short extension; the
// name given back is added to `used`.
std::u16string DistinctName(std::u16string name, DWORD position, std::set<std::u16string>& used);

// The text of lines 1 to 7 of `message`'s export file.
std::u16string ExportText(const qMsg& message);

// The program's current export (at most one): BeginExport creates it
// (ending one still open), ExportMessage exports a message with it (0
// without one), EndExport writes the index and closes it.
void BeginExport();
DWORD ExportMessage(const qMsg& message);
void EndExport();

// Makes the export index name the message `newId` where it named `oldId`
// (a message moved into a new one, whose old one goes away), so that the
// new one counts as exported. Nothing changes when `oldId` was never
// exported. The index's failures end the program as for an export.
void RepointExport(std::span<const BYTE> oldId, std::span<const BYTE> newId);
