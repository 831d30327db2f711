#include "platform/Utf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <string>

#include "platform/CaseFolding.h"

namespace {

TEST(Utf, RoundTripsAccentedLettersAndSurrogatePairs) {
    std::u16string text = u"Kovács Éva ő ű \U0001F600 |x";
    EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);
    EXPECT_EQ(platform::ToUtf8(u"ő"), "\xC5\x91");
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"a\xFF" "b", u"a\uFFFDb"},          // byte that never starts a sequence
        {"\xC3", u"\uFFFD"},                 // truncated two-byte sequence at the end
        {"\xE2\x82" "x", u"\uFFFDx"},        // truncated three-byte sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong slash
        {"\xED\xA0\x80", u"\uFFFD"},         // encoded surrogate
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::FromUtf8(c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(platform::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace

namespace {

TEST(Utf, FoldCaseLowersTheAccentedLettersOfNames) {
    EXPECT_EQ(platform::FoldCase(u"ÁÉÍÓÖŐÚÜŰ áéíóöőúüű SMSBackup"), u"áéíóöőúüű áéíóöőúüű smsbackup");
    EXPECT_EQ(platform::FoldCase(u"ŁŃŚŹŻŽ ΑΩ АЯ Ё"), u"łńśźżž αω ая ё");
    EXPECT_EQ(platform::FoldCase(u"×÷ß@_1"), u"×÷ß@_1");
}

TEST(CaseFolding, LowersEveryScriptWithoutTouchingTheGlobalLocale) {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    struct Case {
        char32_t upper, lower;
    } cases[] = {{U'A', U'a'}, {U'z', U'z'}, {0xC1, 0xE1}, {0x150, 0x151}, {0x130, U'i'}, {0x386, 0x3AC},
                 {0x38F, 0x3CE}, {0x3AA, 0x3CA}, {0x531, 0x561}, {0x1E9E, 0xDF}, {0x10400, 0x10428},
                 {0xD7, 0xD7}, {U'1', U'1'}};
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<unsigned>(platform::ToLowerCodePoint(c.upper)), static_cast<unsigned>(c.lower))
            << std::hex << static_cast<unsigned>(c.upper);
    }
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
    EXPECT_EQ(std::towlower(0x130), 0x130u) << "the program's own locale still folds as before";
}

}  // namespace
