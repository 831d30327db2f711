// The texts the rule client builds: alert, match request, reply number,
// forwarded text and reversal.
#include <gtest/gtest.h>

#include "foundation/Row.h"
#include "platform/base/HtmlText.h"
#include "ruleclient/IncomingMessageTexts.h"

namespace {

// Checks the text builders as plain functions, strings in and string out, without a device. Most
// of the cases concern length: the alert has to fit ALERT_REQUEST_LIMIT and the match request a
// row of LEN_REGISTRY, and what a cut leaves must still be usable, with whole HTML references,
// whole surrogate pairs and two row items. The rest pin down the exact texts for the forward
// methods and the reversal.
TEST(AlertTextTest, SubjectIsCutByTheSendersLengthBeforeEscaping) {
    std::u16string sender(10, u'1');
    std::u16string subject(500, u'a');
    // The 390 characters kept and the sender's ten make 400; the markup between them is not
    // counted.
    EXPECT_EQ(AlertText(sender, subject), std::u16string(390, u'a') + u"</p><p>From: " + sender);
    // A sender longer than the limit leaves no room for the subject.
    EXPECT_EQ(AlertText(std::u16string(450, u'1'), u"abc"), u"</p><p>From: " + std::u16string(450, u'1'));
}

TEST(AlertTextTest, MarkupInTheMessageIsText) {
    EXPECT_EQ(platform::EscapeHtml(u"<b>&\"'x"), u"&lt;b&gt;&amp;&quot;&#39;x");
    // Only the subject and the sender are escaped; the paragraph markup that joins them stays
    // markup.
    EXPECT_EQ(AlertText(u"a&b", u"<b>hi</b>"), u"&lt;b&gt;hi&lt;/b&gt;</p><p>From: a&amp;b");
}

TEST(AlertTextTest, EscapedTextStaysWithinThePageAndKeepsWholeReferences) {
    struct Case {
        std::u16string sender;
        std::u16string subject;
    };
    // Each sender and subject together have 400 characters, so the cut before escaping removes
    // nothing. Escaping then makes them grow: 397 "<" become 397 * 4 = 1588 characters and 399 "&"
    // become 399 * 5 = 1995, so the limit has to be applied to the escaped text as well.
    for (const Case& c : {Case{u"+36", std::u16string(397, u'<')}, Case{std::u16string(399, u'&'), u"x"},
                          Case{u"+36", std::u16string(200, u'"') + std::u16string(197, u'a')}}) {
        std::u16string text = AlertText(c.sender, c.subject);
        EXPECT_LE(text.size(), ALERT_REQUEST_LIMIT);
        // Every "&" starts a whole reference.
        for (std::size_t at = text.find(u'&'); at != std::u16string::npos; at = text.find(u'&', at + 1)) {
            std::size_t end = text.find(u';', at);
            ASSERT_NE(end, std::u16string::npos);
            // The longest reference, "&quot;", has its semicolon five places after the "&".
            EXPECT_LE(end - at, 5u);
        }
        EXPECT_NE(text.find(u"</p><p>From: "), std::u16string::npos);
    }
    // The cut never halves a surrogate pair.
    std::u16string pairs;
    for (int i = 0; i < 300; ++i) pairs += u"\U0001F600";
    std::u16string text = AlertText(u"1", pairs);
    std::size_t from = text.find(u"</p>");
    // The one-character sender leaves 399 places, an odd number, while each of these characters
    // takes two units. A cut at 399 would split a pair, so the length has to be even.
    EXPECT_EQ(from % 2, 0u);
    EXPECT_LE(from, 399u);
}

TEST(MatchRequestTest, LongTextIsCarriedAsFarAsTheRowHolds) {
    std::u16string sender = u"Anna <+3630111>";
    std::u16string text(LEN_REGISTRY + 100, u'x');
    std::u16string request = MatchRequestText(sender, text);
    EXPECT_EQ(request.size(), LEN_REGISTRY - 1);
    xRow row;
    RowSplit(request, row);
    ASSERT_EQ(row.Count(), 2u);
    EXPECT_EQ(row.Item(0), sender);
    // The three places taken off are the two "|" and the one by which the request stays below
    // LEN_REGISTRY.
    EXPECT_EQ(row.Item(1), std::u16string(LEN_REGISTRY - 3 - sender.size(), u'x'));
    // What RowConcat makes of a short message, "|" turned into spaces.
    xRow parts;
    parts.AddString(u"a|b");
    parts.AddString(u"c|d");
    EXPECT_EQ(MatchRequestText(u"a|b", u"c|d"), RowConcat(parts));
    // A sender too long for the row is cut too, never more than the row holds.
    bool cut = false;
    EXPECT_EQ(MatchRequestText(std::u16string(LEN_REGISTRY + 200, u'1'), u"x", &cut).size(), LEN_REGISTRY - 1);
    EXPECT_TRUE(cut);
    // A long concatenated SMS goes whole.
    std::u16string concatenated(39015, u'y');
    std::u16string whole = MatchRequestText(sender, concatenated, &cut);
    // `cut` is still true from the call before, so this also shows that the function writes false
    // when nothing was cut.
    EXPECT_FALSE(cut);
    EXPECT_EQ(whole, sender + u"|" + concatenated + u"|");
}


TEST(ForwardTextTest, MethodChoosesTheText) {
    std::u16string text;
    ASSERT_TRUE(ForwardText(u"Custom text", u"mine", u"subj", u"from", &text));
    EXPECT_EQ(text, u"mine");
    ASSERT_TRUE(ForwardText(u"Original message", u"mine", u"subj", u"from", &text));
    EXPECT_EQ(text, u"subj");
    ASSERT_TRUE(ForwardText(u"Sender information", u"mine", u"subj", u"from", &text));
    EXPECT_EQ(text, u"from");
    ASSERT_TRUE(ForwardText(u"Original and Sender info", u"mine", u"subj", u"from", &text));
    EXPECT_EQ(text, u"subj from");
    // The method is compared with its exact case; a name that matches none of the four gives
    // false.
    EXPECT_FALSE(ForwardText(u"original message", u"mine", u"subj", u"from", &text));
}

TEST(ReverseTextTest, CharactersReverseAndTwiceRestores) {
    EXPECT_EQ(ReverseText(u"meet me at 5"), u"5 ta em teem");
    EXPECT_EQ(ReverseText(u""), u"");
    std::u16string mixed = u"a\U0001F600b";
    // The emoji is a surrogate pair and has to move as one; reversing single UTF-16 units would
    // swap its halves and make it invalid.
    EXPECT_EQ(ReverseText(mixed), u"b\U0001F600a");
    EXPECT_EQ(ReverseText(ReverseText(mixed)), mixed);
}

}  // namespace
