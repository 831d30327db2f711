// smstools' files: received files in each alphabet, damaged ones, and the
// outgoing file.
#include <gtest/gtest.h>

#include "platform/base/FileTime.h"
#include "platform/base/Utf.h"
#include "tools/modem/SmstoolsFile.h"
#include "tools/modem/tests/LocalTime.h"

namespace modem {
namespace {

// Builds the headers up to and including the blank line, so a test only appends the body. An empty
// alphabet leaves the "Alphabet:" line out altogether, which is a case of its own for the reader.
std::string Header(const std::string& alphabet) {
    std::string header = "From: 3630111\nFrom_TOA: 91 international, ISDN/telephone\nFrom_SMSC: 3620000\n"
                         "Sent: 26-12-18 16:40:15\nReceived: 26-12-18 16:40:20\n";
    if (!alphabet.empty()) header += "Alphabet: " + alphabet + "\n";
    return header + "\n";
}

TEST(SmstoolsFileTest, ReadsTheBodyInEachAlphabet) {
    struct Case {
        const char* alphabet;
        std::string body;
        std::u16string text;
    };
    // Bodies that hold a zero byte are built with an explicit length, since a plain literal would
    // end at that byte. In the GSM row 00 is "@" and the pair 1B 65 is the euro sign, so 9 bytes
    // give 8 characters. The UCS2 row is big-endian, and its last four bytes are a surrogate pair
    // for one character. "ISO" is read as ISO-8859-15, where A4 is the euro sign.
    const Case cases[] = {
        {"", "Hello", u"Hello"},
        {"ISO", "caf\xE9 \xA4 5", u"caf\u00E9 \u20AC 5"},
        {"GSM", std::string("a\x00" "b\x1B\x65\x02\x11\x10\n", 9), u"a@b\u20AC$_\u0394\n"},
        {"UCS2", std::string("\x04\x1F\x00!\xD8\x3D\xDE\x00", 8), u"\u041F!\U0001F600"},
        {"UTF-8", "\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91", u"\u00E1rv\u00EDzt\u0171r\u0151"},
        {"ISO-8859-15", "\xBD", u"\u0153"},
        {"UCS-2", std::string("\x00\xE9", 2), u"\u00E9"},
    };
    for (const Case& c : cases) {
        std::string error;
        std::optional<phone::IncomingSms> sms = ParseSmstoolsReceived(Header(c.alphabet) + c.body, &error);
        ASSERT_TRUE(sms) << c.alphabet << ": " << error;
        EXPECT_EQ(sms->from, u"+3630111");
        EXPECT_EQ(sms->text, c.text) << c.alphabet;
        ASSERT_TRUE(sms->timestamp);
    }
}

TEST(SmstoolsFileTest, OnlyAnInternationalNumberGetsItsPlus) {
    // The type of address decides: 91 adds the plus, 81 or no type leaves the number as written,
    // and a plus already there is not doubled.
    std::string error;
    EXPECT_EQ(ParseSmstoolsReceived("From: 3630111\nFrom_TOA: 91 international, ISDN/telephone\n\nx", &error)->from,
              u"+3630111");
    EXPECT_EQ(ParseSmstoolsReceived("From: 06301112\nFrom_TOA: 81 national, ISDN/telephone\n\nx", &error)->from,
              u"06301112");
    EXPECT_EQ(ParseSmstoolsReceived("From: 3630111\n\nx", &error)->from, u"3630111");
    EXPECT_EQ(ParseSmstoolsReceived("From: +3630111\nFrom_TOA: 91\n\nx", &error)->from, u"+3630111");
}

TEST(SmstoolsFileTest, SentIsTheTimestampInLocalTime) {
    std::string error;
    std::optional<phone::IncomingSms> sms = ParseSmstoolsReceived(Header("") + "x", &error);
    ASSERT_TRUE(sms && sms->timestamp);
    // Both times are in the header, five seconds apart, so the seconds value 15 shows that "Sent:"
    // wins over "Received:".
    EXPECT_EQ(platform::FileTimeToTicks(*sms->timestamp), LocalTimeTicks(2026, 12, 18, 16, 40, 15));
    // Without "Sent:" the time of receiving stands in; without both there is none.
    std::optional<phone::IncomingSms> received =
        ParseSmstoolsReceived("From: 1\nReceived: 2026-12-18 16:40:20\n\nx", &error);
    ASSERT_TRUE(received && received->timestamp);
    // A tick is 100 nanoseconds, so 10000000 make a second and the difference from 16:40:15 to
    // 16:40:20 is five of them. This file also writes its year with four digits, which must read
    // the same as two.
    EXPECT_EQ(platform::FileTimeToTicks(*received->timestamp) - platform::FileTimeToTicks(*sms->timestamp),
              5u * 10000000u);
    EXPECT_FALSE(ParseSmstoolsReceived("From: 1\n\nx", &error)->timestamp);
}

TEST(SmstoolsFileTest, DamagedFilesSayWhy) {
    struct Case {
        std::string content;
        const char* error;
    };
    // Byte positions count from 0 at the start of the body, not of the file. A lone escape at the
    // end is reported at the escape itself, byte 1 after the "a". In the UCS2 row the first
    // character fills bytes 0 and 1, so the low surrogate without its partner is found at byte 2.
    const Case cases[] = {
        {"Sent: 26-12-18 16:40:15\n\nHello", "the file has no \"From:\" header"},
        {"From: 3630111\nHello", "the headers do not end in a blank line"},
        {"From: 3630111\nthis is no header\n\nHello", "the header line \"this is no header\" has no name"},
        {Header("GSM") + "a\x80", "the body is not GSM text at byte 1 of the body"},
        {Header("GSM") + "a\x1B", "the body is not GSM text at byte 1 of the body"},
        {Header("ISO") + "a\x85", "the body is not ISO-8859-15 text at byte 1 of the body"},
        {Header("UCS2") + "abc", "the UCS2 body has an odd number of bytes"},
        {Header("UCS2") + std::string("\x00" "a\xDC\x00", 4), "the body is not UCS2 text at byte 2 of the body"},
        {Header("UTF-8") + "\xC3", "the body is not UTF-8 text"},
        {Header("binary") + "\x01\x02", "a binary message is no text"},
        {Header("EBCDIC") + "x", "the alphabet EBCDIC is unknown"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseSmstoolsReceived(c.content, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(SmstoolsFileTest, OutgoingFileIsIsoWhereTheTextFitsElseUcs2) {
    EXPECT_EQ(SmstoolsOutgoing(u"+3630111", u"caf\u00E9 \u20AC"), "To: 3630111\n\ncaf\xE9 \xA4");
    EXPECT_EQ(SmstoolsOutgoing(u"06301112", u"x"), "To: 06301112\n\nx");
    // The length covers the zero byte in the last character: 12 bytes for the number line, 15 for
    // the alphabet line, 1 for the blank line and 4 for the body make 32.
    EXPECT_EQ(SmstoolsOutgoing(u"+3630111", u"\u0151!"), std::string("To: 3630111\nAlphabet: UCS2\n\n\x01\x51\x00!", 32));
    // "¤" is no character of ISO-8859-15 (its byte is the euro sign there).
    EXPECT_NE(SmstoolsOutgoing(u"1", u"\u00A4").find("Alphabet: UCS2"), std::string::npos);
    // What is written is read back as it was.
    std::string error;
    // One text for each way of writing: the first fits ISO, the second needs UCS2 and a surrogate
    // pair.
    for (const std::u16string& text : {std::u16string(u"plain"), std::u16string(u"\u0151 \U0001F600")}) {
        std::string file = SmstoolsOutgoing(u"1", text);
        // Turns the leading "To" into "From", as the reader refuses a file without a "From:"
        // header.
        file.replace(0, 2, "From");
        std::optional<phone::IncomingSms> back = ParseSmstoolsReceived(file, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->text, text);
    }
}

}  // namespace
}  // namespace modem
