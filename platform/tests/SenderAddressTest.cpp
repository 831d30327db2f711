/*
 * Runs a table of sender texts through SenderNumber and compares the number taken from each.
 */
#include "platform/messaging/SenderAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(SenderNumberTest, NumberIsTakenFromTheLastBrackets) {
    struct Case {
        std::u16string_view sender, number;
    };
    // Brackets count only when the closing one ends the text; otherwise the whole text is the
    // number. An empty pair gives an empty number.
    const Case cases[] = {{u"Anna <+3630111>", u"+3630111"}, {u"+3630111", u"+3630111"},
                          {u"a <b> <+36>", u"+36"},        {u"no close <+36", u"no close <+36"},
                          {u"no bracket>", u"no bracket>"}, {u"<+1> trailing", u"<+1> trailing"},
                          {u"", u""},                       {u"<>", u""}};
    for (const Case& c : cases) EXPECT_EQ(platform::SenderNumber(c.sender), c.number);
}

}  // namespace
