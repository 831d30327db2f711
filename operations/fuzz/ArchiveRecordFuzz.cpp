// The record reader of Messages.dat over any bytes: it must never read or
// allocate beyond them, and never give more than 15 recipients or attachments.
#include <cstdint>
#include <cstdlib>

#include "operations/ArchiveRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const BYTE> bytes(data, size);
    MemoryCursor cursor(bytes);
    ArchiveRecord record;
    bool sound = DecodeRecord(cursor, record);
    if (record.recipients.size() > 15 || record.attachments.size() > 15) std::abort();
    if (sound && cursor.Position() > size) std::abort();
    MemoryCursor headerCursor(bytes);
    ArchiveRecordHeader header;
    if (DecodeRecordHeader(headerCursor, header) && header.messageFlagsAt + 4 > size) std::abort();
    return 0;
}
