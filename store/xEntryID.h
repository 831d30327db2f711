// xEntryID: a persistent list of message entry ids, each with a 32-bit
// offset and a 32-bit mark, kept in the file <OutputDir>\<directory>\<file>.
//
// The backup archive keeps one in "smsBackup\Messages.ndx" (offset = the
// message's record in Messages.dat, mark = handled since the last full
// backup); the export keeps one in "smsExport\Messages.ndx" (offset 0).
//
// File format: one 24-byte record per entry, in list order, no header or
// trailer, little-endian: 16 bytes of entry id, the offset, the mark.
//
// The list is read whole when the object is created and written back whole
// when it is destroyed (Save). Entries are only ever appended and keep their
// positions; an entry's id may be overwritten in place (UpdateID).
//
// Several programs may hold the same list at once. Save therefore merges:
// under the directory's ReentrantLockOrFatal it reads the file again, applies this
// object's own changes to what is there (its new entries appended after the
// ones other programs added meanwhile, unless another program already added
// the same id; its id replacements and mark changes at their positions).
// When the merge only adds entries, they are appended to the file in one
// write, which never touches the entries already there; otherwise the file
// is replaced atomically, so a crash leaves the old or the new list. Load
// reads under the same lock, so it never sees an append half done. The file
// appended to stays open until the object goes, or until its name stands for
// another file (replaced by another program's merge), so that a list saved
// after each of its entries opens it once.
//
// Look-ups give exactly what a linear search would (the first equal entry
// wins): the first few search the list, later ones use a hash table beside
// it (EntryPositions), built at the first of them. Used by one thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/OwnedFile.h"
#include "platform/device/FileSystem.h"
#include "platform/base/WinTypes.h"
#include "store/EntryPositions.h"
#include "store/EntryRecord.h"

inline constexpr DWORD MAX_ENTRYID = 10000;

// The entries of the bytes of an index file: one per 24 bytes; a final piece
// of 16 to 23 bytes gives an entry whose missing offset and mark bytes are 0,
// a final piece of fewer than 16 bytes is ignored. At most `limit` entries
// are read; `complete` (if given) says whether the bytes held no more.
std::vector<EntryRecord> ParseEntryIndex(std::span<const BYTE> bytes, std::size_t limit = MAX_ENTRYID,
                                         bool* complete = nullptr);

// The bytes of an index file holding `entries`.
std::vector<BYTE> FormatEntryIndex(std::span<const EntryRecord> entries);

class xEntryID {
public:
    // Opens the list of <OutputDir>\<directory>\<fileName> and loads it.
    // A path of LEN_PATH characters or more ends the program with
    // "Path too long." at "xEntryID::xEntryID"; other failures as Load
    // reports them.
    xEntryID(std::u16string_view directory, std::u16string_view fileName);
    // Save, unless the program is unwinding from a FatalError.
    ~xEntryID();
    xEntryID(const xEntryID&) = delete;
    xEntryID& operator=(const xEntryID&) = delete;

    // Whether any entry equals `id`. An id of another length than 16 ends the
    // program with "ENTRYID length mismatch." at "xEntryID::CheckID".
    bool CheckID(std::span<const BYTE> id) const;
    // Appends `id` with `offset` and the mark 1. "ENTRYID length mismatch."
    // or, when the list holds MAX_ENTRYID entries already,
    // "MAX_ENTRYID exeed." at "xEntryID::AddID".
    void AddID(std::span<const BYTE> id, DWORD offset);
    // Overwrites the id of the first entry equal to `oldId` with `newId`,
    // keeping its offset and mark; nothing changes when there is none.
    // "ENTRYID length mismatch." at "xEntryID::UpdateID" unless both are 16 bytes.
    void UpdateID(std::span<const BYTE> oldId, std::span<const BYTE> newId);
    // The position of the first entry equal to `id`; 0 when there is none
    // (so ask CheckID first).
    DWORD IndexOf(std::span<const BYTE> id) const;
    // Sets every mark to 0.
    void ClearMarks();

    DWORD Count() const { return static_cast<DWORD>(entries_.size()); }
    const EntryKey& ID(DWORD position) const { return entries_.at(position).id; }
    DWORD Offset(DWORD position) const { return entries_.at(position).offset; }
    DWORD Mark(DWORD position) const { return entries_.at(position).mark; }
    void SetMark(DWORD position, DWORD mark);

    // Reads the file afresh (creating an empty one when there is none),
    // under the directory's ReentrantLockOrFatal. "_wfopen failed." at
    // "xEntryID::Load" when it cannot be opened; "MAX_ENTRYID exeed." when it
    // holds more than MAX_ENTRYID entries.
    void Load();
    // Takes in what other programs wrote to the file since it was loaded or
    // last saved, when its size changed (the list only ever grows by appends,
    // except for id and mark changes in place, which other programs' entries
    // do not need): loads it afresh, or, with changes of this object's own
    // unsaved, saves them (which merges). Else does nothing: one look at the
    // file's size. Failures as Load and Save report them.
    //
    // Save appends this object's new entries at once, without reading the
    // file, when nobody wrote since it was loaded or last saved and the
    // entries loaded before are unchanged; otherwise it merges as usual, so
    // that a save is one append or one replacement, kept whole or not at all.
    void Refresh();
    // Merges this object's changes into the file as it is now: appends the
    // new entries when the merge adds nothing else, otherwise replaces the
    // file atomically; does nothing when there are no changes. Ends the program at
    // "xEntryID::Save" with "_wfopen failed.", "fwrite failed." (the old
    // list then stands), "ReplaceFileAtomically failed." or, when the merged
    // list would pass MAX_ENTRYID, "MAX_ENTRYID exeed.".
    void Save();

    const std::u16string& FilePath() const { return path_; }

private:
    static EntryKey KeyOf(std::span<const BYTE> id);
    // The first position of `key`, as a search from the start finds it.
    std::optional<DWORD> FirstPosition(const EntryKey& key) const;
    // Drops the look-up table after the list was replaced.
    void Unindex();
    // Whether the entries added since the load have ids that no earlier
    // entry has.
    bool NewEntriesAreDistinct() const;
    std::vector<EntryRecord> ParseFile(std::span<const BYTE> bytes, std::u16string_view place) const;
    std::vector<BYTE> ReadBytes(std::u16string_view place) const;
    void WriteFile(std::span<const BYTE> bytes) const;
    // Writes `tail` at the end of the open `file` (of `oldSize` bytes); on
    // failure cuts the file back and ends the program.
    void Append(std::FILE* file, std::span<const BYTE> tail, std::size_t oldSize) const;
    // The file opened for appending, kept open from one save to the next
    // while the name still stands for it (`now`, the status just seen), so
    // that a list saved after each entry does not resolve and open its path
    // each time.
    std::FILE* AppendStream(const platform::HostFileStatus& now);
    std::vector<EntryRecord> Merge(std::vector<EntryRecord> current) const;
    // Takes `bytes` as the file's contents, which hold the list as it is now.
    void Loaded(std::vector<BYTE> bytes);

    // Whether the file has the size it had at the load or the last save;
    // `seen` (if given) gets the status of the file found.
    bool FileUnchanged(platform::HostFileStatus* seen = nullptr) const;

    std::u16string directory_;
    std::u16string path_;
    std::string hostPath_;  // the file on the host, as found at the load
    std::vector<EntryRecord> entries_;
    // Built at the first look-up past a few (see FirstPosition).
    mutable EntryPositions positions_;
    mutable bool indexed_ = false;
    mutable unsigned linearLookups_ = 0;

    // The file as it was loaded or last saved, to tell this object's changes
    // from other programs'.
    std::vector<BYTE> loadedBytes_;
    std::size_t loadedCount_ = 0;  // the entries it holds
    std::vector<bool> markSet_;    // per loaded entry: SetMark was called on it
    bool marksCleared_ = false;
    bool loadedChanged_ = false;  // a loaded entry's id or mark differs from the file's
    bool changed_ = false;

    // The file as AppendStream keeps it open, and which file that is.
    OwnedFile appendFile_;
    platform::HostFileStatus appendStatus_;
};
