/*
 * Turns a message copy into the bytes of one archive record and reads such bytes back, either
 * whole or just as far as the message flags. EncodeRecord appends fields through the Put helpers;
 * DecodeRecord and DecodeRecordHeader take them through a FieldReader, which pulls bytes from a
 * RecordCursor over memory or a file. Nothing in the bytes names a field, so the writer and both
 * readers must keep the same order and widths. Decoding stops at the first read that fails.
 */
#include "operations/ArchiveRecord.h"

#include <algorithm>
#include <cstring>

#include "store/qMsg.h"

namespace {

// Shifting makes the byte order independent of the machine: 0x01020304 goes out as 04 03 02 01.
void PutDword(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The length counts UTF-16 units, not bytes: "Hi" becomes 02 00 00 00 48 00 69 00.
void PutText(std::vector<BYTE>& out, std::u16string_view text) {
    PutDword(out, static_cast<DWORD>(text.size()));
    for (char16_t c : text) {
        out.push_back(static_cast<BYTE>(c));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
}

// An absent text and an empty one give the same bytes, so a reader cannot tell them apart.
void PutText(std::vector<BYTE>& out, const OptionalText& text) {
    PutText(out, text ? std::u16string_view(*text) : std::u16string_view());
}

void PutTime(std::vector<BYTE>& out, const FILETIME& time) {
    PutDword(out, time.dwLowDateTime);
    PutDword(out, time.dwHighDateTime);
}

// Reads what the record format holds, counting the bytes consumed.
class FieldReader {
public:
    explicit FieldReader(RecordCursor& cursor) : cursor_(cursor) {}

    bool Dword(DWORD& value) {
        BYTE bytes[4];
        if (!Take(4, bytes)) return false;
        value = static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 |
                static_cast<DWORD>(bytes[2]) << 16 | static_cast<DWORD>(bytes[3]) << 24;
        return true;
    }
    bool Word(WORD& value) {
        BYTE bytes[2];
        if (!Take(2, bytes)) return false;
        value = static_cast<WORD>(bytes[0] | bytes[1] << 8);
        return true;
    }
    bool Time(FILETIME& time) { return Dword(time.dwLowDateTime) && Dword(time.dwHighDateTime); }
    // `count` bytes, checked against what is left before anything is allocated.
    bool Bytes(std::uint64_t count, std::vector<BYTE>* out) {
        if (count > cursor_.Left()) return false;
        // A null `out` skips the bytes but still counts them as consumed.
        if (out == nullptr) return Take(static_cast<std::size_t>(count), nullptr);
        out->resize(static_cast<std::size_t>(count));
        return Take(out->size(), out->data());
    }
    bool Text(std::u16string* text) {
        DWORD length;
        if (!Dword(length)) return false;
        // Widened to 64 bits before doubling: a length of 0x80000000 would wrap to 0 in 32 bits
        // and pass the check below, whereas here it asks for 4294967296 bytes.
        std::uint64_t size = 2ull * length;
        if (size > cursor_.Left()) return false;
        if (text == nullptr) return Take(static_cast<std::size_t>(size), nullptr);
        scratch_.resize(static_cast<std::size_t>(size));
        if (!Take(scratch_.size(), scratch_.data())) return false;
        text->resize(length);
        for (DWORD i = 0; i < length; ++i) {
            (*text)[i] = static_cast<char16_t>(scratch_[2 * i] | scratch_[2 * i + 1] << 8);
        }
        return true;
    }
    std::size_t Consumed() const { return consumed_; }

private:
    // Every read goes through here, and consumed_ grows only on success, so Consumed() is the
    // offset from where the cursor stood when this reader was made.
    bool Take(std::size_t count, BYTE* out) {
        if (!cursor_.Take(count, out)) return false;
        consumed_ += count;
        return true;
    }
    RecordCursor& cursor_;
    std::vector<BYTE> scratch_;
    std::size_t consumed_ = 0;
};

constexpr DWORD kMaxListed = 15;  // recipients and attachments a message copy holds

}  // namespace

std::vector<BYTE> EncodeRecord(const qMsg& message, DWORD folderIndex) {
    std::vector<BYTE> out;
    out.reserve(256 + message.BodyLength());
    std::span<const BYTE> id = message.EntryID();
    PutDword(out, static_cast<DWORD>(id.size()));
    out.insert(out.end(), id.begin(), id.end());
    PutDword(out, folderIndex);
    PutText(out, message.SubjectPrefix());
    PutText(out, message.Subject());
    PutText(out, message.SenderName());
    PutText(out, message.SenderEmail());
    PutDword(out, message.MsgStatus());
    PutDword(out, message.MessageSize());
    PutDword(out, message.ContentLength());
    PutDword(out, message.MessageFlags());
    PutTime(out, message.DeliveryTime());
    PutTime(out, message.LastModificationTime());
    PutText(out, message.MessageClass());
    PutText(out, message.ServiceName());
    PutDword(out, message.RecipientCount());
    for (DWORD i = 0; i < message.RecipientCount(); ++i) {
        const qMsgRecipient& recipient = message.Recipient(i);
        PutDword(out, recipient.type);
        PutText(out, recipient.addrType);
        PutText(out, recipient.email);
        PutText(out, recipient.name);
    }
    std::span<const BYTE> body = message.Body();
    PutDword(out, static_cast<DWORD>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(static_cast<BYTE>(message.HasAttach()));
    out.push_back(static_cast<BYTE>(message.HasAttach() >> 8));
    PutDword(out, message.AttachmentCount());
    for (DWORD j = 0; j < message.AttachmentCount(); ++j) {
        const qMsgAttachment& attachment = message.Attachment(j);
        PutDword(out, attachment.num);
        PutDword(out, attachment.size);
        PutDword(out, attachment.method);
        PutText(out, attachment.fileName);
        // The data is `size` bytes, whatever the buffer holds.
        std::size_t held = std::min<std::size_t>(attachment.data.size(), attachment.size);
        // The reader takes exactly `size` bytes, so a mismatch would shift every later field. With
        // size 10 and 6 bytes held, 6 are copied and 4 zeros follow; with 12 held, the last 2 are
        // dropped.
        out.insert(out.end(), attachment.data.begin(), attachment.data.begin() + held);
        out.resize(out.size() + (attachment.size - held), 0);
    }
    return out;
}

bool MemoryCursor::Take(std::size_t count, BYTE* out) {
    // at_ never passes the size, so this subtraction cannot wrap, while at_ + count could.
    if (count > bytes_.size() - at_) return false;
    if (out != nullptr && count > 0) std::memcpy(out, bytes_.data() + at_, count);
    at_ += count;
    return true;
}

// An end before the start is raised to the start, which makes the range empty instead of letting
// Left() wrap to a huge number.
FileCursor::FileCursor(std::FILE* file, std::uint64_t start, std::uint64_t end, std::size_t window)
    : file_(file), position_(start), end_(std::max(start, end)), window_(window) {}

// Loads the buffer from position_ with at least `count` bytes and up to a window, but not past
// end_: with 100 bytes left, a request for 4 loads all 100. A shorter read still succeeds if it
// covers `count`.
bool FileCursor::Fill(std::size_t count) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(count, window_), Left()));
    buffer_.resize(want);
    // Seeking each time means the cursor does not depend on where other users of the same stream
    // left its position.
    if (std::fseek(file_, static_cast<long>(position_), SEEK_SET) != 0) return false;
    std::size_t got = std::fread(buffer_.data(), 1, want, file_);
    buffer_.resize(got);
    bufferStart_ = position_;
    return got >= count;
}

bool FileCursor::Take(std::size_t count, BYTE* out) {
    if (count > Left()) return false;
    // The request must lie wholly inside the buffer. With bytes 0 to 16383 loaded, 4 bytes at
    // 16382 cross the end, so the buffer is loaded afresh from 16382.
    bool buffered = position_ >= bufferStart_ && position_ + count <= bufferStart_ + buffer_.size();
    if (!buffered) {
        if (out == nullptr && count > window_) {
            position_ += count;  // a long skip needs no read
            return true;
        }
        if (!Fill(count)) return false;
    }
    if (out != nullptr && count > 0) std::memcpy(out, buffer_.data() + (position_ - bufferStart_), count);
    position_ += count;
    return true;
}

bool DecodeRecordHeader(RecordCursor& cursor, ArchiveRecordHeader& header) {
    FieldReader read(cursor);
    DWORD skipped;
    if (!read.Dword(header.entryIdLength) || !read.Bytes(header.entryIdLength, nullptr)) return false;
    // Depends on the id's length: with a 70-byte id the folder index lies at 4 + 70 = 74.
    header.folderIndexAt = read.Consumed();
    if (!read.Dword(header.folderIndex)) return false;
    // Skips subject prefix, subject, sender name and sender address, then message status, message
    // size and content length.
    for (int i = 0; i < 4; ++i) {
        if (!read.Text(nullptr)) return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (!read.Dword(skipped)) return false;
    }
    // With that 70-byte id and four empty texts this is 74 + 4 + 16 + 12 = 106.
    header.messageFlagsAt = read.Consumed();
    return read.Dword(header.messageFlags);
}

bool DecodeRecord(RecordCursor& cursor, ArchiveRecord& record) {
    FieldReader read(cursor);
    DWORD length, count;
    if (!read.Dword(length) || !read.Bytes(length, &record.entryId)) return false;
    if (!read.Dword(record.folderIndex)) return false;
    if (!read.Text(&record.subjectPrefix) || !read.Text(&record.subject) || !read.Text(&record.senderName) ||
        !read.Text(&record.senderEmail)) {
        return false;
    }
    if (!read.Dword(record.msgStatus) || !read.Dword(record.messageSize) ||
        !read.Dword(record.contentLength) || !read.Dword(record.messageFlags) ||
        !read.Time(record.deliveryTime) || !read.Time(record.lastModificationTime)) {
        return false;
    }
    if (!read.Text(&record.messageClass) || !read.Text(&record.serviceName)) return false;
    // Checked before the list is sized, so a damaged count cannot cause a large allocation.
    if (!read.Dword(count) || count > kMaxListed) return false;
    // Assigning also drops entries left from an earlier use of `record`.
    record.recipients.assign(count, {});
    for (ArchiveRecipient& recipient : record.recipients) {
        if (!read.Dword(recipient.type) || !read.Text(&recipient.addrType) || !read.Text(&recipient.email) ||
            !read.Text(&recipient.name)) {
            return false;
        }
    }
    if (!read.Dword(length) || !read.Bytes(length, &record.body)) return false;
    if (!read.Word(record.hasAttach)) return false;
    if (!read.Dword(count) || count > kMaxListed) return false;
    record.attachments.assign(count, {});
    for (ArchiveAttachment& attachment : record.attachments) {
        DWORD size;
        // The size comes before the method, but the bytes it measures follow the file name, so it
        // is held until then.
        if (!read.Dword(attachment.num) || !read.Dword(size) || !read.Dword(attachment.method) ||
            !read.Text(&attachment.fileName) || !read.Bytes(size, &attachment.data)) {
            return false;
        }
    }
    // Bytes after the last attachment are not looked at, since a record does not store its own
    // length.
    return true;
}
