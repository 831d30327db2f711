/*
 * Keeps a journal file of records, each an entry id, two sizes and a text, behind a 4-byte record
 * count. FormatJournal and ParseJournal convert between the records and their bytes; Write lays
 * them over the start of the file, Clear sets the count to zero and Read returns what the count
 * still covers. Because the count decides what is valid, old bytes may remain behind it and the
 * file is not shortened.
 */
#include "operations/ExportJournal.h"

#include <cstring>

#include "foundation/FatalError.h"
#include "platform/device/FileSystem.h"
#include "store/WholeFile.h"

namespace {

void AppendNumber(std::vector<BYTE>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

std::uint64_t ReadNumber(const BYTE* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return value;
}

constexpr std::size_t kHeader = 4;
// The id, the two 8-byte sizes and the 4-byte text length; the text itself follows.
constexpr std::size_t kFixedPart = LEN_ENTRYID + 8 + 8 + 4;

}  // namespace

std::vector<BYTE> FormatJournal(std::span<const JournalRecord> records) {
    std::vector<BYTE> bytes;
    AppendNumber(bytes, records.size(), 4);
    for (const JournalRecord& record : records) {
        bytes.insert(bytes.end(), record.id.begin(), record.id.end());
        AppendNumber(bytes, record.sizeBefore, 8);
        AppendNumber(bytes, record.sizeWritten, 8);
        AppendNumber(bytes, record.textFile.size(), 4);
        bytes.insert(bytes.end(), record.textFile.begin(), record.textFile.end());
    }
    return bytes;
}

std::vector<JournalRecord> ParseJournal(std::span<const BYTE> bytes) {
    std::vector<JournalRecord> records;
    if (bytes.size() < kHeader) return records;
    std::uint64_t count = ReadNumber(bytes.data(), 4);
    std::size_t at = kHeader;
    // `at` never passes the end, so the subtraction cannot wrap. A journal cut short yields the
    // complete records before the cut.
    while (records.size() < count && bytes.size() - at >= kFixedPart) {
        JournalRecord record;
        std::memcpy(record.id.data(), bytes.data() + at, LEN_ENTRYID);
        record.sizeBefore = ReadNumber(bytes.data() + at + LEN_ENTRYID, 8);
        record.sizeWritten = ReadNumber(bytes.data() + at + LEN_ENTRYID + 8, 8);
        std::uint64_t length = ReadNumber(bytes.data() + at + LEN_ENTRYID + 16, 4);
        // With 30 bytes left after the fixed part, a length of 31 ends the parse here.
        if (length > bytes.size() - at - kFixedPart) break;
        record.textFile.assign(reinterpret_cast<const char*>(bytes.data() + at + kFixedPart), length);
        records.push_back(std::move(record));
        at += kFixedPart + length;
    }
    return records;
}

void ExportJournal::Write(std::span<const JournalRecord> records) {
    // Written over in place: a file emptied and written again costs the disk
    // twice the work of one written over.
    if (!file_) file_.reset(_wfopen(path_, u"rb+"));
    // Only reached when "rb+" found no file to open, since "wb+" would empty an existing one.
    if (!file_) file_.reset(_wfopen(path_, u"wb+"));
    if (!file_) FatalError(u"_wfopen failed.", u"xExport::Flush");
    std::vector<BYTE> bytes = FormatJournal(records);
    // Writing one record over three leaves the old tail in place, but the count now says 1. The
    // flush hands the bytes to the system before the caller goes on.
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0 ||
        std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size() || std::fflush(file_.get()) != 0) {
        // A stream that failed is not trusted with the next group.
        file_.reset();
        FatalError(u"fwrite failed.", u"xExport::Flush");
    }
}

void ExportJournal::Clear() {
    // Without a stream from an earlier Write the file stays as it is.
    if (!file_) return;
    const BYTE none[kHeader] = {};
    if (std::fseek(file_.get(), 0, SEEK_SET) != 0 || std::fwrite(none, 1, kHeader, file_.get()) != kHeader ||
        std::fflush(file_.get()) != 0) {
        // Failure does not end the program here; the next Write opens the file again.
        file_.reset();
    }
}

std::vector<JournalRecord> ExportJournal::Read() {
    // Read through a stream of its own: another program may have written the
    // journal since, and a kept stream could answer from its buffer.
    std::uint64_t size = 0;
    if (!platform::HostFileSize(platform::HostName(path_), &size) || size < kHeader) return {};
    OwnedFile file(_wfopen(path_, u"rb"));
    if (!file) return {};
    BYTE header[kHeader];
    // Checking the count first spares reading old records behind a cleared header.
    if (std::fread(header, 1, kHeader, file.get()) != kHeader || ReadNumber(header, kHeader) == 0) return {};
    return ParseJournal(ReadWholeFile(file.get()));
}

// A missing file and an empty one both give 0.
std::uint64_t HostFileSizeOrZero(const std::string& hostPath) {
    std::uint64_t size = 0;
    return platform::HostFileSize(hostPath, &size) ? size : 0;
}
