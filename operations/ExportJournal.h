// The export's journal: the messages of the group an export is writing, so
// that the next export knows which of them a program that ended part way
// through the group had written.
//
// An export writes the messages it has taken in groups (xExport::Flush).
// Before the group's files it writes the journal, one record per message:
// its entry id, the phone path of its text file and that file's size before
// the group (0 when there was none); after them it appends the group's
// entries to the export index in one write. The journal is not cleared: a
// record whose id is in the index says nothing. A record whose id is not in
// the index belongs to a group that never reached the index, and its message
// was written when its text file has grown past the size recorded, since a
// message's text file is written after its attachments and part file.
//
// File format ("smsExport\Messages.jnl"), little-endian: per record 16 bytes
// of entry id, the 64-bit size before, the 32-bit length of the path in
// UTF-8 bytes and those bytes. A record cut short (a program that ended
// while writing the journal, before any of the group's files) is ignored with
// everything after it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"
#include "store/EntryRecord.h"

struct JournalRecord {
    EntryKey id{};
    std::u16string textPath;        // phone path of the message's text file
    std::uint64_t sizeBefore = 0;  // its size before the group; 0 when it was missing

    bool operator==(const JournalRecord&) const = default;
};

std::vector<BYTE> FormatJournal(std::span<const JournalRecord> records);
// The whole records of `bytes`, in order.
std::vector<JournalRecord> ParseJournal(std::span<const BYTE> bytes);

// Replaces the journal `path` with `records` in one write. Ends the program
// with "_wfopen failed." or "fwrite failed." at "xExport::Flush".
void WriteJournal(std::u16string_view path, std::span<const JournalRecord> records);
// The records of the journal `path`; none when it is missing.
std::vector<JournalRecord> ReadJournal(std::u16string_view path);

// The size of the file `phonePath` now; 0 when it is missing.
std::uint64_t PhoneFileSize(std::u16string_view phonePath);
