/*
 * Checks the archive record's encoder and its two decoders against bytes put together by hand.
 * Sample fills a message and, beside it, the record that message must give; the tests compare that
 * record with the encoder's, decode it, cut it short at each length and overwrite its counts and
 * lengths. The offsets in the tests are sums over Sample's fields, so a change to one of its texts
 * or to the format must be followed in those sums.
 */
#include <gtest/gtest.h>

#include "operations/ArchiveRecord.h"
#include "store/qMsg.h"

namespace {

using Bytes = std::vector<BYTE>;

// Appends the lowest byte first: 42 becomes 2A 00 00 00.
void Dword(Bytes& out, DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
// The length counts UTF-16 units, not bytes: "Hi" takes 4 + 2 * 2 = 8 bytes, and an empty text is
// four zero bytes.
void Text(Bytes& out, std::u16string_view text) {
    Dword(out, static_cast<DWORD>(text.size()));
    for (char16_t c : text) {
        out.push_back(static_cast<BYTE>(c));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
}

// A message with one recipient, a body and one attachment, and its record
// written out by hand from the format.
struct Sample {
    qMsg message{nullptr};
    Bytes record;

    Sample() {
        Bytes id(16);
        for (int i = 0; i < 16; ++i) id[i] = static_cast<BYTE>(0xA0 + i);
        message.SetEntryID(id);
        message.SetSubject(u"Hi");
        message.SetSenderEmail(u"555");
        // The numbers and the halves of the two times run from 1 to 8, so a field written in the
        // wrong place changes the bytes.
        message.SetMsgStatus(1);
        message.SetMessageSize(2);
        message.SetContentLength(3);
        message.SetMessageFlags(4);
        message.SetDeliveryTime(FILETIME{5, 6});
        message.SetLastModificationTime(FILETIME{7, 8});
        message.SetMessageClass(u"IPM.SMStext");
        message.SetHasAttach(1);
        message.SetRecipientCount(1);
        message.SetRecipientType(0, 1);
        message.SetRecipientEmail(0, u"666");
        message.SetRecipientName(0, u"Éva");
        const Bytes body{'a', 0, 0, 0, 'b', 0};  // a zero character inside the text
        message.SetBody(body);
        message.SetAttachmentCount(1);
        message.SetAttachNum(0, 9);
        message.SetAttachSize(0, 3);
        message.SetAttachMethod(0, 1);
        message.SetAttachFileName(0, u"x.bin");
        message.SetAttachData(0, Bytes{1, 2, 3});

        Dword(record, 16);
        record.insert(record.end(), id.begin(), id.end());
        Dword(record, 42);  // folder index
        Text(record, u"");
        Text(record, u"Hi");
        Text(record, u"");
        Text(record, u"555");
        // The same eight values in record order, each time with its low half first. The message
        // flags, 4, lie 12 bytes into this run.
        for (DWORD v : {1, 2, 3, 4, 5, 6, 7, 8}) Dword(record, v);
        Text(record, u"IPM.SMStext");
        Text(record, u"");
        Dword(record, 1);
        Dword(record, 1);
        Text(record, u"");
        Text(record, u"666");
        Text(record, u"Éva");
        // The body's length is in bytes, unlike that of the texts, so the zero character inside it
        // does not end it.
        Dword(record, 6);
        record.insert(record.end(), body.begin(), body.end());
        // The has-attachments value takes two bytes, not four.
        record.push_back(1);
        record.push_back(0);
        Dword(record, 1);
        // Number, size and method; the size, 3, is also the length of the data that follows the
        // file name.
        for (DWORD v : {9, 3, 1}) Dword(record, v);
        Text(record, u"x.bin");
        for (BYTE b : {1, 2, 3}) record.push_back(b);
    }
};

TEST(ArchiveRecord, EncodesFieldByFieldLittleEndian) {
    Sample sample;
    EXPECT_EQ(EncodeRecord(sample.message, 42), sample.record);
}

TEST(ArchiveRecord, DecodesWhatItEncodes) {
    Sample sample;
    Bytes bytes = EncodeRecord(sample.message, 42);
    bytes.push_back(0x77);  // the next record's first byte is not read
    MemoryCursor cursor(bytes);
    ArchiveRecord record;
    ASSERT_TRUE(DecodeRecord(cursor, record));
    // The sample record is 189 bytes long, so exactly the byte added above must be left.
    EXPECT_EQ(cursor.Left(), 1u);
    EXPECT_EQ(record.folderIndex, 42u);
    EXPECT_EQ(record.subject, u"Hi");
    EXPECT_EQ(record.subjectPrefix, u"");
    EXPECT_EQ(record.deliveryTime.dwHighDateTime, 6u);
    EXPECT_EQ(record.lastModificationTime.dwLowDateTime, 7u);
    ASSERT_EQ(record.recipients.size(), 1u);
    EXPECT_EQ(record.recipients[0].name, u"Éva");
    EXPECT_EQ(record.body, (Bytes{'a', 0, 0, 0, 'b', 0}));
    ASSERT_EQ(record.attachments.size(), 1u);
    EXPECT_EQ(record.attachments[0].num, 9u);
    EXPECT_EQ(record.attachments[0].data, (Bytes{1, 2, 3}));

    MemoryCursor headerCursor(bytes);
    ArchiveRecordHeader header;
    ASSERT_TRUE(DecodeRecordHeader(headerCursor, header));
    EXPECT_EQ(header.folderIndexAt, 20u);
    EXPECT_EQ(header.folderIndex, 42u);
    // After the 20 bytes of id length and id come the folder index (4), the texts "", "Hi", "" and
    // "555" (4 + 8 + 4 + 10) and three numbers (12), which puts the flags at 62.
    EXPECT_EQ(header.messageFlagsAt, 20u + 4 + 4 + 8 + 4 + 10 + 12);
    EXPECT_EQ(header.messageFlags, 4u);
}

TEST(ArchiveRecord, EveryCutShortRecordIsDamaged) {
    Sample sample;
    // Runs from no bytes at all to 188 of the 189. The attachment's data comes last, so even one
    // missing byte must be noticed.
    for (std::size_t size = 0; size < sample.record.size(); ++size) {
        MemoryCursor cursor(std::span<const BYTE>(sample.record.data(), size));
        ArchiveRecord record;
        EXPECT_FALSE(DecodeRecord(cursor, record)) << size;
    }
}

// Damage that the counts and lengths show: each is detected before anything
// is allocated or read beyond the data.
TEST(ArchiveRecord, DamagedCountsAndLengths) {
    Sample sample;
    // Adds up to 112: the header up to the sender's address (50), eight numbers (32), the message
    // class (26) and an empty text (4). The offsets below build on it and come to 144, 156 and
    // 164.
    const std::size_t recipientCountAt = 20 + 4 + 4 + 8 + 4 + 10 + 16 + 16 + 26 + 4;
    const std::size_t bodyLengthAt = recipientCountAt + 4 + 4 + 4 + 10 + 10;
    const std::size_t attachmentCountAt = bodyLengthAt + 4 + 6 + 2;
    const std::size_t attachSizeAt = attachmentCountAt + 4 + 4;
    // Each case overwrites one 32-bit field. The huge lengths would wrap 32-bit sums: 0x7FFFFFFF
    // characters are 0xFFFFFFFE bytes. The others lie near a limit or past the data: 16 is one
    // above the 15 allowed, and an attachment size of 4 asks for one byte more than the record
    // has.
    struct Case {
        const char* what;
        std::size_t at;
        DWORD value;
    } cases[] = {
        {"entry-id length", 0, 0xFFFFFFF0},        {"subject length", 24 + 4, 0x7FFFFFFF},
        {"16 recipients", recipientCountAt, 16},   {"body past the end", bodyLengthAt, 1000},
        {"16 attachments", attachmentCountAt, 16}, {"attachment data past the end", attachSizeAt, 4},
    };
    {
        // Proves the offsets against the undamaged record; with a wrong sum the cases below would
        // damage some other field and could pass for the wrong reason.
        Bytes bytes = sample.record;
        ASSERT_EQ(bytes[recipientCountAt], 1);
        ASSERT_EQ(bytes[bodyLengthAt], 6);
        ASSERT_EQ(bytes[attachmentCountAt], 1);
        ASSERT_EQ(bytes[attachSizeAt], 3);
    }
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one case's damage does not cause the next one's
        // failure.
        Bytes bytes = sample.record;
        for (int i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<BYTE>(c.value >> (8 * i));
        MemoryCursor cursor(bytes);
        ArchiveRecord record;
        EXPECT_FALSE(DecodeRecord(cursor, record)) << c.what;
        // A failed decode may leave the record partly filled, but never with more than 15 entries.
        EXPECT_LE(record.recipients.size(), 15u);
        EXPECT_LE(record.attachments.size(), 15u);
    }
}

}  // namespace
