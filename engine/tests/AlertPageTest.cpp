/*
 * Checks that alert text enters its page without further escaping, and that overlong text is cut
 * without splitting a surrogate pair or an entity.
 */
#include "engine/AlertPage.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "testsupport/CaseName.h"

namespace {

using namespace std::string_literals;

TEST(AlertPageTest, TextGoesInUnchanged) {
    std::u16string text = u"a &lt; b &amp; c</p><p>From: +36 30 123";
    EXPECT_EQ(BuildAlertPage(text), ALERT_PAGE_HEAD + text + ALERT_PAGE_TAIL);
}

struct CutCase {
    const char* name;
    std::u16string text;
    std::size_t expectedLength;
};

// GoogleTest calls this to show a failing case by its name.
void PrintTo(const CutCase& cutCase, std::ostream* out) { *out << cutCase.name; }

class AlertCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(AlertCutTest, PageAlwaysFitsItsBuffer) {
    const CutCase& c = GetParam();
    std::u16string cut = CutAlertText(c.text);
    EXPECT_EQ(cut.size(), c.expectedLength);
    EXPECT_EQ(cut, c.text.substr(0, c.expectedLength));
    // The uncut text is passed here, so the page has to keep its bound by itself.
    EXPECT_LT(BuildAlertPage(c.text).size(), LEN_ALERT_PAGE);
}

// The limit is 713 units. In "pair" the surrogates are units 713 and 714, so both go and 712 stay.
// In "entity" a cut at 713 would leave "&am", so 710 stay; in "whole entity" 708 and 5 make
// exactly 713.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlertCutTest,
    ::testing::Values(CutCase{"fits", std::u16string(713, u'x'), 713},
                      CutCase{"long", std::u16string(2000, u'x'), 713},
                      // A surrogate pair across the cut is left out whole.
                      CutCase{"pair", std::u16string(712, u'x') + u"\U0001F600" + u"yy", 712},
                      // An entity across the cut is left out whole.
                      CutCase{"entity", std::u16string(710, u'x') + u"&amp;yy", 710},
                      // A complete entity before the cut stays.
                      CutCase{"whole entity", std::u16string(708, u'x') + u"&amp;yyyy", 713}),
    quilltest::CaseName());

}  // namespace
