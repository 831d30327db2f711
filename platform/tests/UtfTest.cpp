/*
 * Checks the conversions between UTF-8 and UTF-16, the handling of surrogate pairs and the folding
 * of case. Most tests walk a table of inputs and name the failing row in the message. Malformed
 * input is expected to become U+FFFD rather than an error, in both directions, while separate
 * functions report whether the text was well-formed. The case folding tests also make sure that
 * the global locale is left as it was.
 */
#include "platform/base/Utf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/CaseFolding.h"

namespace {

TEST(Utf, RoundTripsAccentedLettersAndSurrogatePairs) {
    std::u16string text = u"Kovács Éva ő ű \U0001F600 |x";
    EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);
    // The round trip would also pass if both directions shared a mistake, so one encoding is
    // pinned: U+0151 splits into 00101 and 010001, giving C5 and 91.
    EXPECT_EQ(platform::ToUtf8(u"ő"), "\xC5\x91");
}

// Every kind of sequence FromUtf8 and IsValidUtf8 meet; the two agree on
// what is well-formed.
TEST(Utf, DecodesWellFormedUtf8AndReplacesEachIllFormedSequence) {
    // The rows fix how many replacements appear. A truncated but possible start counts once: E2 82
    // gives one. Bytes that can never start a sequence count singly, so C0 AF gives two and F5 80
    // 80 80 gives four. A sequence such as E0 80 AF, with a legal lead but a forbidden value,
    // gives one for all three bytes.
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string decoded;
        // Cannot be derived from the decoded text: a genuine U+FFFD in the input decodes to the
        // same character as an error, yet is valid.
        bool valid;
    } cases[] = {
        {"empty", "", u"", true},
        {"ASCII and the last one-byte character", "a\x7F", u"a\x7F", true},
        {"smallest and largest two-byte", "\xC2\x80\xDF\xBF", u"\u0080\u07FF", true},
        {"smallest and largest three-byte", "\xE0\xA0\x80\xEF\xBF\xBF", u"\u0800\uFFFF", true},
        {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000", true},
        {"smallest and largest four-byte", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF", true},
        {"U+FFFD itself", "\xEF\xBF\xBD", u"\uFFFD", true},
        {"stray continuation byte", "a\x80" "b", u"a\uFFFDb", false},
        {"byte that never starts a sequence", "a\xFF" "b", u"a\uFFFDb", false},
        {"overlong two-byte slash", "\xC0\xAF", u"\uFFFD\uFFFD", false},
        {"overlong two-byte, largest", "\xC1\xBF", u"\uFFFD\uFFFD", false},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD", false},
        {"overlong four-byte", "\xF0\x80\x80\xAF", u"\uFFFD", false},
        {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD", false},
        {"encoded low surrogate", "\xED\xBF\xBF", u"\uFFFD", false},
        {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD", false},
        {"lead byte beyond F4", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"two-byte cut short at the end", "a\xC3", u"a\uFFFD", false},
        {"three-byte cut short at the end", "a\xE2\x82", u"a\uFFFD", false},
        {"four-byte cut short at the end", "a\xF0\x9F\x98", u"a\uFFFD", false},
        {"three-byte cut short by a letter", "\xE2\x82" "x", u"\uFFFDx", false},
        {"four-byte cut short by a new lead", "\xF0\x9F\xC3\xA1", u"\uFFFD\u00E1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FromUtf8(c.bytes), c.decoded) << c.name;
        EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid) << c.name;
    }
}

TEST(Utf, UnpairedSurrogatesBecomeReplacementCharactersInUtf8) {
    struct Case {
        const char* name;
        std::u16string text;
        std::string utf8;
        // Counted in UTF-16 units, not characters. In the last row x is unit 0 and the pair takes
        // units 1 and 2, so the lone half is at 3.
        std::optional<std::size_t> firstUnpaired;
    } cases[] = {
        {"pair", u"a\U0001F600", "a\xF0\x9F\x98\x80", std::nullopt},
        {"high at the end", u"a\xD83D", "a\xEF\xBF\xBD", 1},
        {"low alone", u"\xDE00x", "\xEF\xBF\xBDx", 0},
        {"halves reversed", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", 0},
        {"high before a letter", u"x\U0001F600\xD83Dy", "x\xF0\x9F\x98\x80\xEF\xBF\xBDy", 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ToUtf8(c.text), c.utf8) << c.name;
        EXPECT_EQ(platform::FirstUnpairedSurrogate(c.text), c.firstUnpaired) << c.name;
    }
}

TEST(Utf, AppendsCodePointsAsUtf16) {
    std::u16string out;
    // Covers both sides of the step from one unit to two, 0xFFFF and 0x10000, then the last code
    // point. A surrogate and a value past 0x10FFFF are not characters, so each is appended as
    // U+FFFD.
    for (char32_t c : {U'a', char32_t(0xFFFF), char32_t(0x10000), char32_t(0x10FFFF), char32_t(0xD800),
                       char32_t(0x110000)}) {
        platform::AppendUtf16(out, c);
    }
    EXPECT_EQ(out, u"a\uFFFF\U00010000\U0010FFFF\uFFFD\uFFFD");
}

// The cut at every length of texts with pairs, a lone half and letters: the
// longest start that ends on a character boundary, a lone half being a
// character of its own.
TEST(Utf, CutNeverSplitsASurrogatePair) {
    struct Case {
        std::u16string text;
        // In ascending order, counted in units. In the first row the pairs take units 1-2 and 5-6,
        // so 2 and 6 are missing: a cut at 2 falls back to 1, and one at 6 to 5.
        std::vector<std::size_t> boundaries;
    } cases[] = {
        {u"a\U0001F600b\u00E9\U0001F600", {0, 1, 3, 4, 5, 7}},
        {u"\U0001F600\U0001F600", {0, 2, 4}},
        {u"x\xD83Dy\xDE00", {0, 1, 2, 3, 4}},
        {u"\xDE00\xD83D", {0, 1, 2}},
    };
    for (const Case& c : cases) {
        // Goes one past the end, where the whole text has to come back.
        for (std::size_t length = 0; length <= c.text.size() + 1; ++length) {
            std::size_t expected = 0;
            for (std::size_t boundary : c.boundaries) {
                if (boundary <= length) expected = boundary;
            }
            EXPECT_EQ(platform::CutLength(c.text, length), expected) << platform::ToUtf8(c.text) << " at " << length;
            EXPECT_EQ(platform::CutText(c.text, length), std::u16string_view(c.text).substr(0, expected));
        }
    }
}

TEST(Utf, DecimalTextOfNumbers) {
    EXPECT_EQ(platform::DecimalText(0), u"0");
    EXPECT_EQ(platform::DecimalText(-120), u"-120");
    // The smallest value has no positive counterpart in 64 bits, so a conversion that simply
    // negates first would overflow here.
    EXPECT_EQ(platform::DecimalText(std::numeric_limits<std::int64_t>::min()), u"-9223372036854775808");
}

TEST(Utf, CodePointAtReadsAPairAsOneCharacter) {
    // Units 0 and 1 are the pair, unit 2 a high half without its partner, unit 3 the letter.
    std::u16string_view text = u"\U0001F600\xD83Dz";
    std::size_t units = 0;
    EXPECT_EQ(platform::CodePointAt(text, 0, &units), U'\U0001F600');
    EXPECT_EQ(units, 2u);
    EXPECT_EQ(platform::CodePointAt(text, 1, &units), char32_t(0xDE00));  // inside the pair: the unit
    EXPECT_EQ(units, 1u);
    EXPECT_EQ(platform::CodePointAt(text, 2, &units), char32_t(0xD83D));  // a lone half
    EXPECT_EQ(units, 1u);
    // Being checked at compile time, this also requires the function to stay constexpr. A high
    // half at the very end is no pair.
    static_assert(platform::IsSurrogatePairAt(u"\U0001F600", 0) && !platform::IsSurrogatePairAt(u"\xD83D", 0));
}

}  // namespace

namespace {

TEST(Utf, FoldCaseLowersTheAccentedLettersOfNames) {
    EXPECT_EQ(platform::FoldCase(u"ÁÉÍÓÖŐÚÜŰ áéíóöőúüű SMSBackup"), u"áéíóöőúüű áéíóöőúüű smsbackup");
    EXPECT_EQ(platform::FoldCase(u"ŁŃŚŹŻŽ ΑΩ АЯ Ё"), u"łńśźżž αω ая ё");
    // The multiplication sign is 0xD7 and the division sign 0xF7, exactly 0x20 apart like the
    // letters around them. A rule that just adds 0x20 to that range would turn one into the other.
    EXPECT_EQ(platform::FoldCase(u"×÷ß@_1"), u"×÷ß@_1");
}

TEST(CaseFolding, LowersEveryScriptWithoutTouchingTheGlobalLocale) {
    // Copied into a string, because a later setlocale call may overwrite the text its pointer
    // refers to.
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    struct Case {
        char32_t upper, lower;
    } cases[] = {{U'A', U'a'}, {U'z', U'z'}, {0xC1, 0xE1}, {0x150, 0x151}, {0x130, U'i'}, {0x386, 0x3AC},
                 {0x38F, 0x3CE}, {0x3AA, 0x3CA}, {0x531, 0x561}, {0x1E9E, 0xDF}, {0x10400, 0x10428},
                 {0xD7, 0xD7}, {U'1', U'1'}};
    for (const Case& c : cases) {
        // Converted to unsigned so that a mismatch is reported as numbers, with the input in
        // hexadecimal.
        EXPECT_EQ(static_cast<unsigned>(platform::ToLowerCodePoint(c.upper)), static_cast<unsigned>(c.lower))
            << std::hex << static_cast<unsigned>(c.upper);
    }
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
    // The global locale leaves 0x130 alone, so the i expected in the table cannot come from it.
    EXPECT_EQ(std::towlower(0x130), 0x130u) << "the program's own locale still folds as before";
}

}  // namespace
