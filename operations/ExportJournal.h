// The export's journal: the messages of the group an export is writing, so
// that the next export knows which of them a program that ended part way
// through the group had written.
//
// An export writes the messages it has taken in groups (xExport::Flush).
// Before the group's files it writes the journal, one record per message:
// its entry id, the path of its text file inside the export directory (in
// the host's spelling, so that a journal moved with its directory holds)
// and that file's size before the group (0 when there was none) and once
// the message is written; after them it appends the group's entries to the
// export index in one write, and then sets the journal's number of records
// to 0. A record whose id is in the index says nothing (an end before the
// journal was set to 0). A record whose id is not in the index belongs to a
// group that never reached the index, and its message was written when its
// text file has reached the size it has once written, since a message's text
// file is written after its attachments and part file. A text file that has
// grown but not that far was cut short by the end: the next export cuts it
// back and writes the message again, whole. One the group made (its size
// before was 0), cut short or still empty, is removed instead, so that no
// empty text file keeps a number. Every group is journalled, one message
// as well: an end after a text file was made and before its text reached
// it leaves that file empty.
//
// File format ("smsExport\Messages.jnl"), little-endian: the 32-bit number
// of records, then per record 16 bytes of entry id, the 64-bit sizes before
// and once written, the 32-bit length of the path in UTF-8 bytes and those
// bytes. The journal
// is written over in place, so bytes after its records are left from a
// longer one and mean nothing. A record cut short (a program that ended
// while writing the journal, before any of the group's files) is ignored
// with everything after it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/OwnedFile.h"
#include "platform/base/WinTypes.h"
#include "store/EntryRecord.h"

struct JournalRecord {
    EntryKey id{};
    std::string textFile;          // the message's text file, relative to the export directory
    std::uint64_t sizeBefore = 0;   // its size before the group; 0 when it was missing
    std::uint64_t sizeWritten = 0;  // its size once the message is written

    bool operator==(const JournalRecord&) const = default;
};

std::vector<BYTE> FormatJournal(std::span<const JournalRecord> records);
// The whole records of `bytes`, in order.
std::vector<JournalRecord> ParseJournal(std::span<const BYTE> bytes);

// The journal file `path`, kept open from its first write. Used by one thread.
class ExportJournal {
public:
    explicit ExportJournal(std::u16string path) : path_(std::move(path)) {}

    // Writes `records` over the journal. Ends the program with
    // "_wfopen failed." or "fwrite failed." at "xExport::Flush".
    void Write(std::span<const JournalRecord> records);
    // Sets the number of records to 0 once the group is in the index. A
    // failure is not reported: the records left then all say nothing.
    void Clear();
    // The records of the journal as it is now; none when it is missing or
    // cleared (one look at its size or its first bytes).
    std::vector<JournalRecord> Read();

private:
    std::u16string path_;
    OwnedFile file_;
};

// The size of the host file `hostPath` now; 0 when it is missing.
std::uint64_t HostFileSizeOrZero(const std::string& hostPath);
