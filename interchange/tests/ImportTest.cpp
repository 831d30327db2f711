// The import of small files written for the tests in each format: where
// each message lands and how it looks, and that a second import adds
// nothing; messages already on the device count as there; a group whose
// commit fails leaves nothing and a rerun completes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "interchange/InterchangeText.h"
#include "interchange/MessageImport.h"
#include "interchange/tests/ImportDeviceTest.h"
#include "interchange/tests/StoreView.h"
#include "platform/base/FailureInjection.h"
#include "platform/base/FileTime.h"
#include "store/qMsg.h"
#include "testsupport/CaseName.h"

namespace interchangetest {
namespace {

using interchange::ForeignFormat;
using interchange::ImportReport;

// Imports fixture files and generated XML, reads the folders back as StoredSms values and compares
// them whole, so a wrong flag, time or attachment fails a test as surely as a wrong text. The
// expected messages are built by one function per fixture file, and a table ties file, format and
// function together. The later tests generate numbered messages, where the number decides both
// time and text, to count what is added and what is skipped. The last one makes a commit fail
// midway and checks that a rerun brings in just the remainder.
constexpr std::uint32_t kRead = MSGFLAG_READ;
constexpr std::uint32_t kSent = MSGFLAG_FROMME;
// Shared by Drafts and the Outbox. The read flag is not part of it, since it depends on what the
// file says: the CSV draft comes in unread, the XML one read.
constexpr std::uint32_t kUnsent = MSGFLAG_FROMME | MSGFLAG_UNSENT;

// Builds an expected plain SMS. A sent time of 0 stands for none given; the MMS cases replace the
// message class and add attachments afterwards.
StoredSms Sms(std::u16string folder, std::u16string sender, std::vector<std::u16string> recipients,
              std::u16string text, std::int64_t time, std::uint32_t flags, std::int64_t sentTime = 0) {
    StoredSms sms;
    sms.folder = std::move(folder);
    sms.sender = std::move(sender);
    sms.recipients = std::move(recipients);
    sms.text = std::move(text);
    sms.time = time;
    sms.flags = flags;
    sms.sentTime = sentTime;
    sms.messageClass = u"IPM.SMStext";
    return sms;
}

std::vector<unsigned char> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Puts both sides of a comparison in one order, since the order of reading the store need not be
// that of the file. Folder, time and text must differ between the messages of a case, or two of
// them could change places.
std::vector<StoredSms> Sorted(std::vector<StoredSms> messages) {
    std::sort(messages.begin(), messages.end(), [](const StoredSms& a, const StoredSms& b) {
        return std::tie(a.folder, a.time, a.text) < std::tie(b.folder, b.time, b.text);
    });
    return messages;
}

// The expected messages are given as a function, so they are built when a test asks for them and
// not while the program starts.
struct FixtureCase {
    const char* name;
    const char* file;
    ForeignFormat format;
    std::vector<StoredSms> (*expected)();
};

// Received messages have a sender and no recipients, outgoing ones the reverse. The first was sent
// about six seconds before it was delivered, and the two times are kept apart.
std::vector<StoredSms> EveryType() {
    return {
        Sms(u"SMS/Inbox", u"+36201234567", {}, u"See you at eight, & bring \"the\" map", 1714566896123, kRead,
            1714566890000),
        // The emoji came as two references to its surrogates.
        Sms(u"SMS/Inbox", u"+36201234567", {},
            u"\u00C1rv\u00EDzt\u0171r\u0151 t\u00FCk\u00F6rf\u00FAr\u00F3g\u00E9p \u2014 "
            u"\u041F\u0440\u0438\u0432\u0435\u0442, \u4E16\u754C \U0001F600",
            1714566900000, 0),
        Sms(u"SMS/Sent Items", u"", {u"+36301112222"}, u"On my way\nsecond line", 1714567000000, kSent | kRead),
        Sms(u"SMS/Drafts", u"", {u"+36301112222"}, u"half-written", 1714567100000, kUnsent | kRead),
        // Outbox, failed and queued all wait in the Outbox, none submitted.
        Sms(u"SMS/Outbox", u"", {u"+36301112222"}, u"waiting in the outbox", 1714567200000, kUnsent | kRead),
        Sms(u"SMS/Outbox", u"", {u"+36301112222"}, u"failed to go", 1714567300000, kUnsent | kRead),
        Sms(u"SMS/Outbox", u"", {u"+36301112222"}, u"queued to go", 1714567400000, kUnsent | kRead),
    };
}

// The text of an MMS appears twice, as the message text and as its text part, and both must be
// there.
std::vector<StoredSms> ImageAndText() {
    StoredSms received = Sms(u"SMS/Inbox", u"+36201234567", {}, u"Look at this dot \u2014 \u0442\u043E\u0447\u043A\u0430",
                             1714570000000, 0, 1714569990000);
    received.messageClass = u"IPM.MMS";
    // The parts are compared in this order, as Sorted arranges messages but not their attachments.
    received.attachments = {
        {u"smil.xml", u"application/smil",
         Bytes("<smil><body><par><img src=\"dot.png\"/><text src=\"text_0.txt\"/></par></body></smil>")},
        {u"dot.png", u"image/png",
         *interchange::DecodeBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==")},
        {u"text_0.txt", u"text/plain", Bytes("Look at this dot \xE2\x80\x94 \xD1\x82\xD0\xBE\xD1\x87\xD0\xBA\xD0\xB0")},
    };
    // An MMS to two numbers stays one message with both recipients.
    StoredSms sent = Sms(u"SMS/Sent Items", u"", {u"+36301112222", u"+36305556666"}, u"Party at ours, 8pm",
                         1714571000000, kSent | kRead);
    sent.messageClass = u"IPM.MMS";
    sent.attachments = {{u"text_0.txt", u"text/plain", Bytes("Party at ours, 8pm")}};
    return {received, sent};
}

// Gammu's times are local, so these values hold because the fixture sets UTC: 1714573800000 is
// 14:30:00 there. The two parts of the long message count as one.
std::vector<StoredSms> GammuStates() {
    return {
        // Two parts read in the wrong order, joined in theirs.
        Sms(u"SMS/Inbox", u"+36201234567", {}, u"This is the first half of a long message.", 1714573800000, kRead,
            1714573800000),
        Sms(u"SMS/Sent Items", u"", {u"+36301112222"}, u"\u041F\u0440\u0438\u0432\u0435\u0442 \u0438\u0437 gammu",
            1714575600000, kSent | kRead),
        Sms(u"SMS/Inbox", u"+36205550000", {}, u"unread one", 1714576500000, 0),
        Sms(u"SMS/Outbox", u"", {u"+36301112222"}, u"still to send", 1714576800000, kUnsent | kRead),
    };
}

// Commas, doubled quotes and a CR LF inside a quoted field must survive in the text, and one
// record can name two recipients.
std::vector<StoredSms> QuotedCsv() {
    return {
        Sms(u"SMS/Inbox", u"+36201234567", {}, u"Hello, world, with commas", 1714566896123, kRead),
        Sms(u"SMS/Sent Items", u"", {u"+36301112222", u"+36305556666"}, u"two lines\r\nand a \"quoted\" word",
            1714561200000, kSent | kRead),
        Sms(u"SMS/Drafts", u"", {u"+36301112222"},
            u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u03BA\u03B1\u03B9 \u65E5\u672C\u8A9E", 1714561500000,
            kUnsent),
    };
}

// Makes gtest print the name of a case in place of its bytes.
void PrintTo(const FixtureCase& fixture, std::ostream* out) { *out << fixture.name; }

// Used by the parameterized test and by the format detection test, so a fixture added here is
// covered by both.
const FixtureCase kFixtures[] = {
    {"AndroidSmsOfEveryType", "sms-every-type.xml", ForeignFormat::kAndroidXml, &EveryType},
    {"AndroidMmsWithImageAndText", "mms-image-and-text.xml", ForeignFormat::kAndroidXml, &ImageAndText},
    {"GammuMultipartAndStates", "multipart.smsbackup", ForeignFormat::kGammu, &GammuStates},
    {"CsvWithQuotedCommasAndLineBreaks", "quoted-commas-and-lines.csv", ForeignFormat::kCsv, &QuotedCsv},
};

class FixtureImportTest : public ImportDeviceTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FixtureImportTest, LandsInTheFoldersOfTheirKindsAndASecondImportAddsNothing) {
    const FixtureCase& fixture = GetParam();
    // The directory comes from a macro that the build defines.
    std::string path = std::string(QUILL_INTERCHANGE_FIXTURES) + "/" + fixture.file;
    std::vector<StoredSms> expected = Sorted(fixture.expected());

    ImportReport first = ImportPath(path, fixture.format);
    EXPECT_EQ(first.outcome, interchange::ReadOutcome::kComplete);
    EXPECT_TRUE(first.refusals.empty()) << interchange::RefusalText(first.refusals[0]);
    EXPECT_EQ(first.added, expected.size());
    EXPECT_EQ(Sorted(KindFolderMessages(session_)), expected);

    // The same file again: the messages now in the store must be recognised, so the first count of
    // added becomes the count of skipped and the folders stay as they were.
    ImportReport second = ImportPath(path, fixture.format);
    EXPECT_EQ(second.added, 0u);
    EXPECT_EQ(second.skipped, expected.size());
    EXPECT_EQ(Sorted(KindFolderMessages(session_)), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureImportTest, ::testing::ValuesIn(kFixtures), quilltest::CaseName());

TEST_F(ImportDeviceTest, FormatIsRecognisedFromTheOpeningOfEachFixture) {
    for (const FixtureCase& fixture : kFixtures) {
        std::FILE* file = std::fopen((std::string(QUILL_INTERCHANGE_FIXTURES) + "/" + fixture.file).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char opening[4096];
        // A fixture may be shorter than the buffer, and the buffer has no terminating zero, so the
        // view below takes its length from this count.
        std::size_t got = std::fread(opening, 1, sizeof opening, file);
        std::fclose(file);
        EXPECT_EQ(interchange::DetectFormat(std::string_view(opening, got)), fixture.format) << fixture.file;
    }
    // Text that fits none of the formats gives no format instead of a default.
    EXPECT_EQ(interchange::DetectFormat("hello\nworld\n"), std::nullopt);
}

// Messages lie one second apart: number 3 has the time 1700000003000 and the text "message 3".
// Different numbers therefore give different messages, and the same number with another address
// does too.
std::string SmsLine(int i, const char* address = "+3620111") {
    return "<sms address=\"" + std::string(address) + "\" date=\"" + std::to_string(1700000000000LL + i * 1000) +
           "\" type=\"1\" body=\"message " + std::to_string(i) + "\" read=\"0\" />\n";
}

// The range leaves out its end, so from 20 to 50 gives 30 messages, 20 to 49.
std::string SmsFile(int from, int to) {
    std::string text = "<?xml version='1.0' encoding='UTF-8'?>\n<smses count=\"" + std::to_string(to - from) + "\">\n";
    for (int i = from; i < to; ++i) text += SmsLine(i);
    return text + "</smses>\n";
}

TEST_F(ImportDeviceTest, AnOverlappingFileAddsOnlyWhatIsNewAndARepeatInOneFileOnce) {
    EXPECT_EQ(ImportText(SmsFile(0, 30), ForeignFormat::kAndroidXml).added, 30u);
    // Messages 20 to 29 came with the first file and are skipped; 30 to 49 are new.
    ImportReport overlap = ImportText(SmsFile(20, 50), ForeignFormat::kAndroidXml);
    EXPECT_EQ(overlap.added, 20u);
    EXPECT_EQ(overlap.skipped, 10u);
    std::string twice = "<smses>\n" + SmsLine(100) + SmsLine(100) + SmsLine(100, "+3620999") + "</smses>\n";
    ImportReport repeated = ImportText(twice, ForeignFormat::kAndroidXml);
    EXPECT_EQ(repeated.added, 2u);  // another number is another message
    EXPECT_EQ(repeated.skipped, 1u);
    // 30 from the first file, 20 from the second and 2 from the third.
    EXPECT_EQ(MessagesIn(session_, u"SMS/Inbox").size(), 52u);
}

// Messages the device had before any import (the transport's, the
// messaging application's) are read by their own properties.
TEST_F(ImportDeviceTest, MessagesOfTheDeviceItselfCountAsThere) {
    // Writes a message with qMsg and sets no import key on it, so the import has to work out its
    // key from number, time and text.
    auto write = [&](const char16_t* path, const char16_t* sender, const char16_t* recipient, const char16_t* text,
                     std::int64_t time) {
        qMsg message(session_);
        message.SetFolderPath(path);
        message.SetSubject(text);
        message.SetSenderEmail(sender);
        message.SetMessageClass(u"IPM.SMStext");
        message.SetDeliveryTime(platform::TicksToFileTime(interchange::MillisecondsToTicks(time)));
        if (recipient[0] != u'\0') {
            message.SetRecipientCount(1);
            message.SetRecipientType(0, MAPI_TO);
            message.SetRecipientAddrType(0, u"SMS");
            message.SetRecipientEmail(0, recipient);
        }
        message.CreateMessage();
        message.SetMAPI();
    };
    // Sender, text and time are those of SmsLine(3) below; a difference in one of them would make
    // it another message.
    write(u"SMS/Inbox", u"+3620111", u"", u"message 3", 1700000003000);
    write(u"SMS/Sent Items", u"", u"+3630222", u"reply", 1700000500000);
    // Four records: number 3 and the reply to +3630222 are on the device already. Number 4 is new,
    // and so is the reply to +3630333, which differs in its number alone.
    std::string file = "<smses>\n" + SmsLine(3) + SmsLine(4) +
                       "<sms address=\"+3630222\" date=\"1700000500000\" type=\"2\" body=\"reply\" read=\"1\" />\n"
                       "<sms address=\"+3630333\" date=\"1700000500000\" type=\"2\" body=\"reply\" read=\"1\" />\n"
                       "</smses>\n";
    ImportReport report = ImportText(file, ForeignFormat::kAndroidXml);
    EXPECT_EQ(report.skipped, 2u);
    EXPECT_EQ(report.added, 2u);
}

// A group is all or nothing: a commit that fails keeps none of its
// messages, and the import run again ends with every message once.
TEST_F(ImportDeviceTest, AFailedCommitKeepsNothingOfItsGroupAndARerunCompletes) {
    // Has to be more than one group holds, so that a second commit takes place and can fail.
    const int total = 250;
    std::string file = SmsFile(0, total);
    // The first commit goes through and the next one fails, as the count checked below shows.
    platform::FailCall("MessageWriteBatch::Commit", 1);
    EXPECT_FATAL_ERROR(ImportText(file, ForeignFormat::kAndroidXml), "Commit failed.", "MessageImport::Commit");
    // Lifted before the rerun, whose commits have to succeed.
    platform::ClearFailures();
    // The first group stays whole, and nothing of the second is left.
    EXPECT_EQ(MessagesIn(session_, u"SMS/Inbox").size(), interchange::MessageImport::kMessagesPerCommit);

    ImportReport rerun = ImportText(file, ForeignFormat::kAndroidXml);
    EXPECT_EQ(rerun.skipped, interchange::MessageImport::kMessagesPerCommit);
    EXPECT_EQ(rerun.added, total - interchange::MessageImport::kMessagesPerCommit);
    std::vector<StoredSms> inbox = MessagesIn(session_, u"SMS/Inbox");
    ASSERT_EQ(inbox.size(), static_cast<std::size_t>(total));
    // After sorting by time, message i must stand at index i, so a lost or doubled message shows
    // up at its place in the loop.
    std::sort(inbox.begin(), inbox.end(), [](const StoredSms& a, const StoredSms& b) { return a.time < b.time; });
    for (int i = 0; i < total; ++i) EXPECT_EQ(inbox[i].time, 1700000000000LL + i * 1000);
}

}  // namespace
}  // namespace interchangetest
