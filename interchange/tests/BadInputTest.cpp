// Bad input: each bad record is refused with its place and the good ones
// are imported; malformed XML ends the reading at its line and column; a
// file that declares entities is refused before anything is expanded or
// fetched. And the reading of the application's surrogate references,
// whichever way the stream is cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "interchange/AndroidXmlReader.h"
#include "interchange/InterchangeText.h"
#include "interchange/MessageImport.h"
#include "interchange/tests/ImportDeviceTest.h"
#include "interchange/tests/StoreView.h"
#include "testsupport/CaseName.h"

namespace interchangetest {
namespace {

using interchange::ForeignFormat;

// Feeds small faulty files, held as strings, through the import and compares what was refused and
// what was stored with a table. A row of the table carries the content, the texts that must arrive
// and the refusals in the order they are reported, so a new kind of bad input needs just a new
// row. One parameterized test runs the rows, on a fixture made anew for each. The two tests after
// it call the text helpers directly, without a device: the surrogate filter cut at each position,
// and the time, base64 and UTF-8 conversions at their edges.
struct ExpectedRefusal {
    std::uint64_t line;
    std::uint64_t column;  // 0: the reader names the line only
    const char* reason;    // a part of the reason
};

// One row of the table. An empty list of imported texts means the file must bring in nothing, as
// with the two files that declare entities.
struct BadFileCase {
    const char* name;
    ForeignFormat format;
    std::string content;
    std::vector<std::u16string> imported;  // texts, in file order
    std::vector<ExpectedRefusal> refusals;
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it has to stay in
// the namespace of BadFileCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const BadFileCase& badFile, std::ostream* out) { *out << badFile.name; }

const std::string kXmlHead = "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<smses count=\"3\">\n";

// Gives one record on one line, which lets a row work out its line numbers by counting calls.
std::string Sms(const std::string& attributes) { return "  <sms address=\"+3620111\" " + attributes + " />\n"; }

const std::string kMalformedLine = "  <sms address=\"+3620111\" date=\"2000\" type=\"1\" body=\"a < b\" />\n";

const BadFileCase kBadFiles[] = {
    {"MalformedXmlStopsAtItsLineAndColumn", ForeignFormat::kAndroidXml,
     kXmlHead + Sms("date=\"1000\" type=\"1\" body=\"before\"") + kMalformedLine +
         Sms("date=\"3000\" type=\"1\" body=\"after\"") + "</smses>\n",
     {u"before"},
     {{4, kMalformedLine.find('<', 5) + 1, "malformed XML: not well-formed (invalid token)"}}},
    {"UnknownType", ForeignFormat::kAndroidXml,
     kXmlHead + Sms("date=\"1000\" type=\"9\" body=\"odd\"") + Sms("date=\"2000\" type=\"2\" body=\"good\"") +
         "</smses>\n",
     {u"good"},
     {{3, 0, "unknown type \"9\""}}},
    {"DateThatIsNoNumber", ForeignFormat::kAndroidXml,
     kXmlHead + Sms("date=\"yesterday\" type=\"1\" body=\"when\"") + Sms("date=\"2000\" type=\"1\" body=\"good\"") +
         "</smses>\n",
     {u"good"},
     {{3, 0, "date is not a number of milliseconds: \"yesterday\""}}},
    {"BodyWithHalfACharacter", ForeignFormat::kAndroidXml,
     kXmlHead + Sms("date=\"1000\" type=\"1\" body=\"broken &#55357; here\"") +
         Sms("date=\"2000\" type=\"1\" body=\"good &#55357;&#56832;\"") + "</smses>\n",
     {u"good \U0001F600"},
     {{3, 0, "body is not valid text"}}},
    {"MmsPartThatIsNoBase64", ForeignFormat::kAndroidXml,
     kXmlHead +
         "  <mms date=\"1000\" msg_box=\"1\" address=\"+3620111\" read=\"1\">\n"
         "    <parts><part ct=\"image/png\" cl=\"a.png\" data=\"not*base64\" /></parts>\n  </mms>\n" +
         Sms("date=\"2000\" type=\"1\" body=\"good\"") + "</smses>\n",
     {u"good"},
     {{3, 0, "part 1: its data is not base64"}}},
    {"BillionLaughsIsRefusedAtTheFirstEntity", ForeignFormat::kAndroidXml,
     "<?xml version=\"1.0\"?>\n<!DOCTYPE smses [\n <!ENTITY lol \"lol\">\n"
     " <!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
     " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n]>\n"
     "<smses><sms address=\"1\" date=\"1\" type=\"1\" body=\"&lol3;\" /></smses>\n",
     {},
     {{3, 0, "declares the entity \"lol\""}}},
    {"ExternalEntityIsNeverFetched", ForeignFormat::kAndroidXml,
     "<?xml version=\"1.0\"?>\n<!DOCTYPE smses [ <!ENTITY secret SYSTEM \"file:///etc/passwd\"> ]>\n"
     "<smses><sms address=\"1\" date=\"1\" type=\"1\" body=\"&secret;\" /></smses>\n",
     {},
     {{2, 0, "declares the entity \"secret\""}}},
    {"CsvRecordWithTheWrongNumberOfFields", ForeignFormat::kCsv,
     "kind,number,name,time,sent_time,read,text,folder\r\n"
     "received,+3620111,,2024-05-01T10:00:00Z,,1,first,\r\n"
     "received,+3620111,,2024-05-01T10:01:00Z,,1,\"one, two\",,extra\r\n"
     "received,+3620111,,2024-05-01T10:02:00Z,,1,\"three\r\nlines\r\nlong\",\r\n"
     "received,+3620111,,2024-05-01T10:03:00Z,,1,last\r\n",
     {u"first", u"three\r\nlines\r\nlong"},
     {{3, 0, "the record has 9 fields; the header has 8"}, {7, 0, "the record has 7 fields; the header has 8"}}},
    {"CsvKindTimeAndTextChecked", ForeignFormat::kCsv,
     "kind,number,time,text\n"
     "forwarded,+3620111,2024-05-01T10:00:00Z,a\n"
     "received,+3620111,May 1st,b\n"
     "received,+3620111,2024-05-01T10:00:00Z,\xC3\x28\n"
     "received,+3620111,2024-05-01T10:00:00+02:00,good\n",
     {u"good"},
     {{2, 0, "unknown kind \"forwarded\""}, {3, 0, "the time is not ISO 8601: \"May 1st\""},
      {4, 0, "text is not valid UTF-8 text"}}},
    {"GammuBinaryAndBadHex", ForeignFormat::kGammu,
     "[SMSBackup000]\nNumber = \"+3620111\"\nCoding = 8bit\nText00 = 0102\nPDU = Deliver\nDateTime = 20240501T100000\n\n"
     "[SMSBackup001]\nNumber = \"+3620111\"\nCoding = Unicode\nText00 = D83D0041\nPDU = Deliver\n"
     "DateTime = 20240501T100000\n\n"
     "[SMSBackup002]\nNumber = \"+3620111\"\nCoding = Default\nText00 = 0067006F006F0064\nPDU = Forward\n"
     "DateTime = 20240501T100000\n\n"
     "[SMSBackup003]\nNumber = \"+3620111\"\nText00 = 0067006F006F0064\nPDU = Deliver\nDateTime = noon\n\n"
     "[SMSBackup004]\nNumber = \"+3620111\"\nText00 = 0067006F006F0064\nPDU = Deliver\nDateTime = 20240501T100000\n",
     {u"good"},
     {{1, 0, "an 8bit (binary) message has no text"},
      {8, 0, "Text00 is not valid text"},
      {15, 0, "unknown PDU \"Forward\""},
      {22, 0, "the time is not one: \"noon\""}}},
};

class BadInputTest : public ImportDeviceTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadInputTest, RefusesTheBadRecordsWithTheirPlacesAndImportsTheGoodOnes) {
    const BadFileCase& badFile = GetParam();
    interchange::ImportReport report = ImportText(badFile.content, badFile.format);

    // Stops the test on a difference, because the loop uses one index for both lists and would
    // otherwise read past the shorter one.
    ASSERT_EQ(report.refusals.size(), badFile.refusals.size());
    for (std::size_t i = 0; i < report.refusals.size(); ++i) {
        const interchange::Refusal& refusal = report.refusals[i];
        EXPECT_EQ(refusal.line, badFile.refusals[i].line) << refusal.reason;
        EXPECT_EQ(refusal.column, badFile.refusals[i].column) << refusal.reason;
        // Looks for a part of the reason, so wording around it may change without touching the
        // table.
        EXPECT_NE(refusal.reason.find(badFile.refusals[i].reason), std::string::npos) << refusal.reason;
    }
    std::vector<std::u16string> texts;
    // The Inbox is read before Sent Items and nothing is sorted, so a row that mixes both kinds
    // must list its received texts first.
    for (const StoredSms& sms : MessagesIn(session_, u"SMS/Inbox")) texts.push_back(sms.text);
    for (const StoredSms& sms : MessagesIn(session_, u"SMS/Sent Items")) texts.push_back(sms.text);
    EXPECT_EQ(texts, badFile.imported);
    // Also catches a message that was added to a folder not read above, such as Drafts.
    EXPECT_EQ(report.added, badFile.imported.size());
}

// Each row runs as a test of its own, so a failing row does not keep the others from running.
INSTANTIATE_TEST_SUITE_P(Files, BadInputTest, ::testing::ValuesIn(kBadFiles), quilltest::CaseName());

// The application's surrogate references, a lone half, and references that
// are no surrogates, cut at every place of the stream.
TEST(SurrogateReferenceFilterTest, GivesTheSameTextWhereverTheStreamIsCut) {
    // Holds a pair in decimal and one in hexadecimal, a lone second half, a lone first half with a
    // letter after it, two ordinary references and, at the end, a reference that is never
    // finished.
    const std::string input =
        "a&#55357;&#56832;b &#xD83D;&#xDE00; lone &#56832; and &#55357;x plain &#233; &amp; &#5535";
    // A pair becomes the four UTF-8 bytes of U+1F600, a lone half becomes U+FDD0, and the rest
    // passes unchanged. The literal is split before "b" because a hex escape takes in every hex
    // digit that follows it.
    const std::string expected =
        "a\xF0\x9F\x98\x80" "b \xF0\x9F\x98\x80 lone \xEF\xB7\x90 and \xEF\xB7\x90x plain &#233; &amp; &#5535";
    interchange::SurrogateReferenceFilter whole;
    // The flag marks the last piece: the unfinished "&#5535" must come out now, as nothing more
    // can complete it.
    ASSERT_EQ(whole.Feed(input, true), expected);
    // Both ends are included, so one of the two pieces may be empty and the last call may bring
    // nothing but the flag.
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        // A filter carries an unfinished reference or half a pair over to its next call, so each
        // cut needs a new one.
        interchange::SurrogateReferenceFilter filter;
        std::string out = filter.Feed(std::string_view(input).substr(0, cut), false);
        out += filter.Feed(std::string_view(input).substr(cut), true);
        EXPECT_EQ(out, expected) << "cut at " << cut;
    }
}

TEST(InterchangeTextTest, TimesAndBase64) {
    EXPECT_EQ(interchange::ParseIsoTime("2024-05-01T12:34:56.123Z"), 1714566896123);
    // 14:34:56 at two hours ahead is 12:34:56 UTC, the same instant as the line above without its
    // milliseconds.
    EXPECT_EQ(interchange::ParseIsoTime("2024-05-01T14:34:56+02:00"), 1714566896000);
    EXPECT_EQ(interchange::ParseIsoTime("2024-05-01 12:34:56"), 1714566896000);
    EXPECT_EQ(interchange::ParseIsoTime("2024-13-01T12:34:56Z"), std::nullopt);
    EXPECT_EQ(interchange::ParseIsoTime("2024-05-01T12:34:56Zjunk"), std::nullopt);
    // Covers zero, a time with milliseconds, a whole second and the last millisecond of the first
    // second of 29 February 2000, a leap day.
    for (std::int64_t t : {0LL, 1714566896123LL, 1714566896000LL, 951782400999LL}) {
        EXPECT_EQ(interchange::ParseIsoTime(interchange::IsoTimeText(t)), t);
    }
    // Lengths 0 to 4 go through each remainder of the three-byte groups of base64, and the last
    // text adds bytes outside printable ASCII.
    for (std::string text : {"", "a", "ab", "abc", "abcd", "hello, world\n\x01\xFF"}) {
        std::vector<unsigned char> bytes(text.begin(), text.end());
        EXPECT_EQ(interchange::DecodeBase64(interchange::EncodeBase64(bytes)), bytes);
    }
    EXPECT_EQ(interchange::DecodeBase64("QQ"), std::vector<unsigned char>{'A'});  // padding may be missing
    // A single character carries 6 bits, too few for a byte.
    EXPECT_EQ(interchange::DecodeBase64("Q"), std::nullopt);
    EXPECT_EQ(interchange::DecodeBase64("QQ==QQ"), std::nullopt);
    EXPECT_EQ(interchange::StrictUtf16("\xED\xA0\x80"), std::nullopt);  // a surrogate in UTF-8
    EXPECT_EQ(interchange::StrictUtf16("\xC0\xAF"), std::nullopt);      // overlong
}

}  // namespace
}  // namespace interchangetest
