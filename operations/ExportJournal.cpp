#include "operations/ExportJournal.h"

#include <cstring>

#include "foundation/fatal.h"
#include "foundation/ownedfile.h"
#include "platform/FileSystem.h"
#include "platform/Utf.h"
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

constexpr std::size_t kFixedPart = LEN_ENTRYID + 8 + 4;

}  // namespace

std::vector<BYTE> FormatJournal(std::span<const JournalRecord> records) {
    std::vector<BYTE> bytes;
    for (const JournalRecord& record : records) {
        std::string path = platform::ToUtf8(record.textPath);
        bytes.insert(bytes.end(), record.id.begin(), record.id.end());
        AppendNumber(bytes, record.sizeBefore, 8);
        AppendNumber(bytes, path.size(), 4);
        bytes.insert(bytes.end(), path.begin(), path.end());
    }
    return bytes;
}

std::vector<JournalRecord> ParseJournal(std::span<const BYTE> bytes) {
    std::vector<JournalRecord> records;
    std::size_t at = 0;
    while (bytes.size() - at >= kFixedPart) {
        JournalRecord record;
        std::memcpy(record.id.data(), bytes.data() + at, LEN_ENTRYID);
        record.sizeBefore = ReadNumber(bytes.data() + at + LEN_ENTRYID, 8);
        std::uint64_t length = ReadNumber(bytes.data() + at + LEN_ENTRYID + 8, 4);
        if (length > bytes.size() - at - kFixedPart) break;
        const char* path = reinterpret_cast<const char*>(bytes.data() + at + kFixedPart);
        record.textPath = platform::FromUtf8(std::string_view(path, length));
        records.push_back(std::move(record));
        at += kFixedPart + length;
    }
    return records;
}

void WriteJournal(std::u16string_view path, std::span<const JournalRecord> records) {
    OwnedFile file(_wfopen(path, u"wb"));
    if (!file) FatalError(u"_wfopen failed.", u"xExport::Flush");
    std::vector<BYTE> bytes = FormatJournal(records);
    if (!WriteWholeAndClose(std::move(file), bytes.data(), bytes.size())) {
        FatalError(u"fwrite failed.", u"xExport::Flush");
    }
}

std::vector<JournalRecord> ReadJournal(std::u16string_view path) {
    std::string host = platform::HostName(path);
    std::uint64_t size = 0;
    if (!platform::HostFileSize(host, &size) || size == 0) return {};
    OwnedFile file(_wfopen(path, u"rb"));
    if (!file) return {};
    return ParseJournal(ReadWholeFile(file.get()));
}

std::uint64_t PhoneFileSize(std::u16string_view phonePath) {
    std::uint64_t size = 0;
    return platform::HostFileSize(platform::HostName(phonePath), &size) ? size : 0;
}
