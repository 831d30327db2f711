// The record format of the backup archive's "Messages.dat": one message copy
// written field by field, little-endian, texts as UTF-16LE without
// terminator each preceded by its length in characters, no header, no
// separator, no length of its own (the index gives where a record begins):
//
//   entry-id length n, n bytes of entry id, folder index,
//   subject prefix, subject, sender name, sender e-mail address (texts),
//   message status, message size, content length, message flags (32-bit),
//   delivery time, last modification time (FILETIME: low then high half),
//   message class, service name (texts),
//   recipient count r, r x (type, address type, e-mail address, display name),
//   body length b in bytes, b body bytes, has attachments (16-bit),
//   attachment count k, k x (number, size z, method, file name, z data bytes).
//
// Absent texts are written as length 0. Reading checks what writing
// guarantees: a count above 15 or a length running past the end of the
// data marks the record as damaged, so a damaged record is skipped and never
// makes a reader allocate or read beyond the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

class qMsg;

struct ArchiveRecipient {
    DWORD type = 0;
    std::u16string addrType, email, name;
};

struct ArchiveAttachment {
    DWORD num = 0;
    DWORD method = 0;
    std::u16string fileName;
    std::vector<BYTE> data;  // its size is the record's attachment size
};

// A record as read back.
struct ArchiveRecord {
    std::vector<BYTE> entryId;
    DWORD folderIndex = 0;
    std::u16string subjectPrefix, subject, senderName, senderEmail;
    DWORD msgStatus = 0, messageSize = 0, contentLength = 0, messageFlags = 0;
    FILETIME deliveryTime, lastModificationTime;
    std::u16string messageClass, serviceName;
    std::vector<ArchiveRecipient> recipients;
    std::vector<BYTE> body;
    WORD hasAttach = 0;
    std::vector<ArchiveAttachment> attachments;
};

// Where the two fields that a later backup rewrites in place lie, counted
// from the start of the record, with their current values.
struct ArchiveRecordHeader {
    DWORD entryIdLength = 0;
    DWORD folderIndex = 0;
    DWORD messageFlags = 0;
    std::size_t folderIndexAt = 0;
    std::size_t messageFlagsAt = 0;
};

// The record of `message` with `folderIndex` (the message's line in the
// folder list).
std::vector<BYTE> EncodeRecord(const qMsg& message, DWORD folderIndex);

// Sequential reading of a record's bytes with a known end.
class RecordCursor {
public:
    virtual ~RecordCursor() = default;
    // Copies the next `count` bytes to `out` (may be null to skip them);
    // false, consuming nothing, when fewer than `count` bytes are left.
    virtual bool Take(std::size_t count, BYTE* out) = 0;
    // Bytes left before the end.
    virtual std::uint64_t Left() const = 0;
};

// A cursor over bytes in memory.
class MemoryCursor : public RecordCursor {
public:
    explicit MemoryCursor(std::span<const BYTE> bytes) : bytes_(bytes) {}
    bool Take(std::size_t count, BYTE* out) override;
    std::uint64_t Left() const override { return bytes_.size() - at_; }
    std::size_t Position() const { return at_; }

private:
    std::span<const BYTE> bytes_;
    std::size_t at_ = 0;
};

// A cursor over an open file from `start` to `end` (exclusive), reading
// through a window of `window` bytes so a record costs few reads. The file
// should be unbuffered, so that what other programs wrote is seen.
class FileCursor : public RecordCursor {
public:
    FileCursor(std::FILE* file, std::uint64_t start, std::uint64_t end, std::size_t window = 16 * 1024);
    bool Take(std::size_t count, BYTE* out) override;
    std::uint64_t Left() const override { return end_ - position_; }

private:
    bool Fill(std::size_t count);
    std::FILE* file_;
    std::uint64_t position_;
    std::uint64_t end_;
    std::size_t window_;
    std::vector<BYTE> buffer_;
    std::uint64_t bufferStart_ = 0;
};

// Reads one whole record; false when it is damaged (then `record` holds
// whatever was read).
bool DecodeRecord(RecordCursor& cursor, ArchiveRecord& record);

// Reads a record's first fields up to the message flags; false when damaged.
bool DecodeRecordHeader(RecordCursor& cursor, ArchiveRecordHeader& header);
