#include "platform/Utf.h"

#include <gtest/gtest.h>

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

}  // namespace
