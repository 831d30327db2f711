/*
 * Checks that a row joins into one bar-terminated text and splits back, and where both directions
 * stop: at fourteen texts in a row and at lengths set by LEN_REGISTRY. Join and Split wrap
 * RowConcat and RowSplit around a local xRow, so that cases can compare plain strings and vectors.
 * Too long a text is expected to raise a fatal error that names the function which met it.
 */
#include "foundation/Row.h"

#include "testsupport/TestDevice.h"

namespace {

std::u16string Join(std::initializer_list<std::u16string_view> texts) {
    xRow row;
    for (auto text : texts) row.AddString(text);
    return RowConcat(row);
}

std::vector<std::u16string> Split(std::u16string_view text) {
    xRow row;
    RowSplit(text, row);
    std::vector<std::u16string> items;
    for (std::uint32_t i = 0; i < row.Count(); ++i) items.push_back(row.Item(i));
    return items;
}

TEST(Row, JoinsEveryTextWithATrailingBar) {
    EXPECT_EQ(Join({u"A", u"B"}), u"A|B|");
    EXPECT_EQ(Join({u""}), u"|");
    EXPECT_EQ(Join({}), u"");
    EXPECT_EQ(Join({u"a|b", u"c"}), u"a b|c|");
    EXPECT_EQ(Split(Join({u"a|b", u"c"})).size(), 2u);
}

TEST(Row, SplitsBarTerminatedPieces) {
    EXPECT_EQ(Split(u"A||B|"), (std::vector<std::u16string>{u"A", u"", u"B"}));
    // A piece counts only once its bar is seen, so the unfinished "B" is dropped.
    EXPECT_EQ(Split(u"A|B"), (std::vector<std::u16string>{u"A"}));
    EXPECT_EQ(Split(u""), (std::vector<std::u16string>{}));
    std::u16string sixteen;
    for (int i = 0; i < 16; ++i) sixteen += std::u16string(1, char16_t(u'a' + i)) + u"|";
    // Sixteen pieces, "a" to "p", go in; the last two are dropped without an error, which leaves
    // "n" as the fourteenth.
    std::vector<std::u16string> kept = Split(sixteen);
    ASSERT_EQ(kept.size(), 14u);
    EXPECT_EQ(kept.back(), u"n");
}

TEST(Row, AFifteenthTextIsRefused) {
    xRow row;
    for (int i = 0; i < 14; ++i) EXPECT_EQ(row.AddString(u"x"), 0);
    EXPECT_EQ(row.AddString(u"y"), 1);
    EXPECT_EQ(row.AddPointer(u"y"), 1);
    EXPECT_EQ(row.Count(), 14u);
    row.Clear();
    EXPECT_EQ(row.Count(), 0u);
}

TEST(Row, LengthLimits) {
    quilltest::ScopedDevice device;
    constexpr std::size_t kLongest = LEN_REGISTRY - 1;
    EXPECT_EQ(Join({std::u16string(kLongest - 1, u'x')}).size(), kLongest);
    EXPECT_FATAL_ERROR(Join({std::u16string(kLongest, u'x')}), "LEN_REGISTRY exeed!", "RowConcat");
    EXPECT_FATAL_ERROR(Join({std::u16string(kLongest / 2 + 1, u'x'), std::u16string(kLongest / 2, u'y')}),
                       "LEN_REGISTRY exeed!", "RowConcat");
    // With its bar this text has exactly LEN_REGISTRY characters, one more than RowConcat will
    // produce, and still splits.
    EXPECT_EQ(Split(std::u16string(kLongest, u'x') + u"|").size(), 1u);
    EXPECT_FATAL_ERROR(Split(std::u16string(LEN_REGISTRY + 1, u'x')), "LEN_REGISTRY exeed!", "RowSplit");
    // A rule row of eleven texts of LEN_TEXT characters each fits.
    xRow eleven;
    for (std::size_t i = 0; i < RULE_ROW_TEXTS; ++i) eleven.AddString(std::u16string(LEN_TEXT, u'x'));
    EXPECT_EQ(RowConcat(eleven).size(), RULE_ROW_TEXTS * (LEN_TEXT + 1));
}

}  // namespace
