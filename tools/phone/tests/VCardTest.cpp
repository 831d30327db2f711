// Reading vCards of the three versions into the phone's contact fields.
#include <gtest/gtest.h>

#include "tools/phone/VCard.h"

namespace phone {
namespace {

// The enumerator's numeric value is the index into `telephones`, so the order of `Telephone` and
// the layout of that array have to stay in step.
std::u16string Number(const VCardContact& contact, Telephone field) {
    return contact.telephones[static_cast<std::size_t>(field)];
}

// One text holds all three cards, so it also covers a change of line ending from CRLF to LF
// between cards and keywords in lower case.
TEST(VCardTest, ReadsTheThreeVersions) {
    const char* text =
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Kov=C3=A1cs;P=C3=A9ter;;Dr.;Jr.\r\n"
        "TEL;CELL;VOICE:+36301112222\r\n"
        "TEL;HOME;FAX:+3611112222\r\n"
        "TEL;WORK:+3612223333\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\n"
        "VERSION:3.0\n"
        "N:Smith;Anna\\, Maria;Lee;;\n"
        "FN:Anna Smith\n"
        "CATEGORIES:Family,Friends\n"
        "item1.TEL;TYPE=cell,voice:+1 555\n"
        " 0100\n"
        "TEL;TYPE=PAGER:+1555PAGE\n"
        "TEL;TYPE=HOME:+1555H1\n"
        "TEL;TYPE=HOME:+1555H2\n"
        "END:VCARD\n"
        "begin:vcard\n"
        "version:4.0\n"
        "fn:Solo Name\n"
        "tel;value=uri;type=\"work,fax\":tel:+44-20-1\n"
        "tel;type=x-assistant:+44-20-2\n"
        "tel;type=car:+44-20-3\n"
        "tel;type=x-radio:+44-20-4\n"
        "end:vcard\n";
    VCardResult result = ParseVCards(text);
    EXPECT_TRUE(result.problems.empty());
    // An assertion rather than an expectation, because the code below indexes three contacts.
    ASSERT_EQ(result.contacts.size(), 3u);

    const VCardContact& peter = result.contacts[0];
    // The quoted-printable bytes C3 A1 are one UTF-8 letter, so decoding to bytes has to come
    // before the conversion to UTF-16.
    EXPECT_EQ(peter.lastName, u"Kovács");
    EXPECT_EQ(peter.firstName, u"Péter");
    EXPECT_EQ(peter.title, u"Dr.");
    EXPECT_EQ(peter.suffix, u"Jr.");
    EXPECT_EQ(Number(peter, Telephone::Mobile), u"+36301112222");
    // HOME and FAX together choose the field; neither decides it alone.
    EXPECT_EQ(Number(peter, Telephone::HomeFax), u"+3611112222");
    EXPECT_EQ(Number(peter, Telephone::Business), u"+3612223333");

    const VCardContact& anna = result.contacts[1];
    // The escaped comma is text within the name and loses its backslash; only the semicolons part
    // the components.
    EXPECT_EQ(anna.firstName, u"Anna, Maria");
    EXPECT_EQ(anna.middleName, u"Lee");
    EXPECT_EQ(anna.categories, u"Family, Friends");
    // A line that starts with a space continues the one before. The break and that one space go,
    // while the space inside "+1 555" stays, giving "+1 5550100".
    EXPECT_EQ(Number(anna, Telephone::Mobile), u"+1 5550100");
    EXPECT_EQ(Number(anna, Telephone::Pager), u"+1555PAGE");
    // Two numbers of the same type fill Home and then Home2, in the order of the card.
    EXPECT_EQ(Number(anna, Telephone::Home), u"+1555H1");
    EXPECT_EQ(Number(anna, Telephone::Home2), u"+1555H2");

    const VCardContact& solo = result.contacts[2];
    // Without an N line, the whole FN goes unsplit into the first name.
    EXPECT_EQ(solo.firstName, u"Solo Name");
    // The quoted "work,fax" counts as two types, and the "tel:" scheme is not part of the number.
    EXPECT_EQ(Number(solo, Telephone::BusinessFax), u"+44-20-1");
    EXPECT_EQ(Number(solo, Telephone::Assistant), u"+44-20-2");
    EXPECT_EQ(Number(solo, Telephone::Car), u"+44-20-3");
    EXPECT_EQ(Number(solo, Telephone::Radio), u"+44-20-4");
}

// Lines count from 1 over the whole text, not within a card. The trailing numbers in the literal
// are those lines.
TEST(VCardTest, MalformedCardsAreReportedWithTheirLineAndSkipped) {
    const char* text =
        "BEGIN:VCARD\n"            // 1
        "VERSION:3.0\n"            // 2
        "N:Good;One\n"             // 3
        "END:VCARD\n"              // 4
        "BEGIN:VCARD\n"            // 5
        "VERSION:3.0\n"            // 6
        "this line has no colon\n" // 7
        "N:Bad;Line\n"             // 8
        "END:VCARD\n"              // 9
        "BEGIN:VCARD\n"            // 10
        "VERSION:5.0\n"            // 11
        "N:Bad;Version\n"          // 12
        "END:VCARD\n"              // 13
        "BEGIN:VCARD\n"            // 14
        "N:No;Version\n"           // 15
        "END:VCARD\n"              // 16
        "BEGIN:VCARD\n"            // 17
        "VERSION:2.1\n"            // 18
        "N;ENCODING=QUOTED-PRINTABLE:=ZZ\n"  // 19
        "END:VCARD\n"              // 20
        "BEGIN:VCARD\n"            // 21
        "VERSION:4.0\n"            // 22
        "FN:Good Two\n"            // 23
        "END:VCARD\n"              // 24
        "BEGIN:VCARD\n"            // 25
        "VERSION:3.0\n"            // 26
        "N:Never;Ended\n";         // 27
    VCardResult result = ParseVCards(text);
    // The good cards stand before and among the bad ones, so reading has to resume at the next
    // BEGIN.
    ASSERT_EQ(result.contacts.size(), 2u);
    EXPECT_EQ(result.contacts[0].lastName, u"Good");
    EXPECT_EQ(result.contacts[1].firstName, u"Good Two");
    std::vector<std::size_t> lines;
    for (const VCardProblem& problem : result.problems) lines.push_back(problem.line);
    // One report for each bad card. A fault in a line names that line (7, 11, 19); a missing
    // version or END names the card's BEGIN (14, 25).
    EXPECT_EQ(lines, (std::vector<std::size_t>{7, 11, 14, 19, 25}));
}

TEST(VCardTest, NumbersBeyondTheFieldsAreReported) {
    std::string text = "BEGIN:VCARD\nVERSION:3.0\nN:Many;Numbers\n";
    for (int i = 0; i < 7; ++i) text += "TEL;TYPE=cell:+" + std::to_string(i) + "\n";
    text += "END:VCARD\n";
    VCardResult result = ParseVCards(text);
    ASSERT_EQ(result.contacts.size(), 1u);
    const VCardContact& contact = result.contacts[0];
    EXPECT_EQ(Number(contact, Telephone::Mobile), u"+0");
    // Once Mobile is taken, further cell numbers spill into other fields, and the fifth, +4, lands
    // here.
    EXPECT_EQ(Number(contact, Telephone::Business2), u"+4");
    ASSERT_EQ(result.problems.size(), 2u);
    EXPECT_EQ(result.problems[0].line, 9u);
}

TEST(VCardTest, DamagedInputNeverBreaksTheReader) {
    // Among these are a soft line break with nothing after it, a property without a name and bytes
    // that are not UTF-8.
    for (const char* text : {"", "\n\n", "BEGIN:VCARD", "END:VCARD\n", "BEGIN:VCARD\nVERSION:2.1\nN;QUOTED-PRINTABLE:a=\n",
                             "BEGIN:VCARD\nVERSION:3.0\n:novalue\nEND:VCARD\n", "BEGIN:VCARD\n\xff\xfe:\x80\nEND:VCARD\n"}) {
        VCardResult result = ParseVCards(text);
        // Only the absence of contacts is checked here, not which problems are reported.
        EXPECT_TRUE(result.contacts.empty()) << text;
    }
}

}  // namespace
}  // namespace phone
