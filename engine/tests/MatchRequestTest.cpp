/*
 * Checks how a request row of sender and text, posted to a mailbox slot, is answered with the rows
 * of the matching rules. The answer replaces the request in its slot and lists further slots, one
 * for each rule row, with a token after each slot number. Ask makes this round trip and reads the
 * rows back, so the tests can compare both the answer and what it points to. The last test covers
 * how long rule texts are cut so that a row stays below the slot's length.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/MatchRequest.h"
#include "engine/tests/CacheFixture.h"
#include "foundation/Mailbox.h"
#include "foundation/Row.h"
#include "platform/device/FileSystem.h"

namespace {

using platform::ContactProperty;

class MatchRequestTest : public quilltest::CacheTest {
protected:
    // Posts the request row (sender, text) and answers it; returns the answer
    // and the rule rows it names.
    static std::string LogContents() {
        // A log that does not exist reads as an empty string, so a search in it finds nothing.
        std::ifstream in(platform::HostPath(OutputDir() + u"\\Quillmoor.log"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Returns the answer together with the rule rows it names, in the answer's order. An empty
    // answer gives no rows.
    std::pair<std::u16string, std::vector<std::u16string>> Ask(xCache& cache, std::u16string_view request) {
        DWORD slot = PostToMailbox(request);
        std::u16string answer = AnswerMatchRequest(cache, slot);
        EXPECT_EQ(ReadSlot(slot), answer);
        std::vector<std::u16string> rows;
        xRow numbers;
        RowSplit(answer, numbers);
        for (DWORD i = 0; i < numbers.Count(); ++i) {
            // std::stoul stops at the first character that is no digit, so the token after the
            // colon is left out of the slot number.
            DWORD ruleSlot = static_cast<DWORD>(std::stoul(std::string(numbers.Item(i).begin(), numbers.Item(i).end())));
            // A rule row in the request's slot would overwrite the answer or be overwritten by it.
            EXPECT_NE(ruleSlot, slot);
            rows.push_back(ReadSlot(ruleSlot));
        }
        return {answer, rows};
    }
};

// The slot numbers of an answer without the tokens that follow them.
std::u16string WithoutTokens(std::u16string answer) {
    // Skips from a colon up to the next bar but keeps the bar: 49:7|50:8| becomes 49|50|.
    std::u16string numbers;
    bool inToken = false;
    for (char16_t c : answer) {
        if (c == u':') inToken = true;
        if (c == u'|') inToken = false;
        if (!inToken) numbers += c;
    }
    return numbers;
}

// Anna's number reaches rule 0 by name, rule 2 by category and rule 3 by phone; rule 1 has another
// number. The answer must follow rule positions although the phone entry of rule 3 is added first.
TEST_F(MatchRequestTest, RowsOfMatchingRulesInPositionOrderInNewSlots) {
    AddRule({u"Tone", u"", u"Anna", u"", u"AND", u"", u"\\Windows\\a.wav", u"Play once"});  // 0
    AddRule({u"Hide", u"", u"", u"+36 1 999", u"AND"});                                     // 1
    AddRule({u"Forward", u"Family", u"", u"", u"AND", u"hello", u"+3611", u"Custom text", u"fyi"});  // 2
    AddRule({u"Blacklist", u"", u"", u"+36 30 111 1111", u"AND"});                          // 3: entry added first
    AddContact(u"", u"Anna", u"", u"Family", {{ContactProperty::MobileTelephoneNumber, u"+36 30 111 1111"}});
    xCache cache(*rules_);

    // With the counter at 48 the three rows land in slots 49, 50 and 0, so 50 is the last slot of
    // the ring.
    SetRegistryNum(u"ValueCnt", 48);  // the rule rows wrap around the ring
    auto [answer, rows] = Ask(cache, u"Anna <+36 30 111 1111>|Hello there|");
    EXPECT_EQ(WithoutTokens(answer), u"49|50|0|");
    EXPECT_NE(answer, WithoutTokens(answer)) << "each row's slot is named with its token";
    xRowList list;
    ReadReplyRows(list, answer);
    EXPECT_EQ(list.Count(), 3u);
    // A row holds the action and ten option fields, empty ones included. The criteria, such as
    // name, phone and operator, are not sent.
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"Tone|\\Windows\\a.wav|Play once|||||||||",
                                                 u"Forward|+3611|Custom text|fyi||||||||",
                                                 u"Blacklist|||||||||||"}));
}

TEST_F(MatchRequestTest, NoMatchGivesTheEmptyAnswer) {
    AddRule({u"Hide", u"", u"", u"+36 1 999", u"AND"});
    xCache cache(*rules_);
    // These are a sender without digits, a request without a text field, an empty request and a
    // number that no rule has.
    for (std::u16string_view request : {u"Bank|hello|", u"+361999|", u"", u"+36 1 998|x|"}) {
        DWORD before = GetRegistryNum(u"ValueCnt");
        auto [answer, rows] = Ask(cache, request);
        EXPECT_EQ(answer, u"") << std::string(request.begin(), request.end());
        EXPECT_EQ(GetRegistryNum(u"ValueCnt"), before + 1);  // only the request's slot
    }
    // The same number with a text does match, so the missing text alone made the second request
    // fail.
    EXPECT_EQ(Ask(cache, u"+361999|x|").second, std::vector<std::u16string>{u"Hide|||||||||||"});
}

TEST_F(MatchRequestTest, TextsOfRuleFileLengthGoWholeAndLongerOnesAreCutSoTheRowFitsASlot) {
    const std::u16string whole(LEN_TEXT, u'r');
    // Texts longer than the rule file keeps reach a table only in memory.
    const std::u16string huge(100000, u'h');
    // Each of these characters takes two UTF-16 units, so the string is 200000 units long and a
    // cut at an odd length would split a pair.
    std::u16string pairs;
    for (int i = 0; i < 100000; ++i) pairs += u"\U0001F600";
    AddRule({u"Reply", u"", u"", u"100", u"AND", u"", whole, u"30"});
    AddRule({u"Forward", u"", u"", u"100", u"AND", u"", u"+3611", u"Custom text", pairs});
    AddRule({u"Forward", u"", u"", u"100", u"NOT", u"zzz", u"+3622", u"Custom text", huge, huge});
    AddRule({u"Forward", u"", u"", u"100", u"AND", u"", whole, whole, whole, whole, whole, whole, whole, whole, whole,
             whole});
    xCache cache(*rules_);

    auto [answer, rows] = Ask(cache, u"100|hi|");
    ASSERT_EQ(rows.size(), 4u);
    for (const std::u16string& row : rows) EXPECT_LT(row.size(), LEN_REGISTRY);
    xRow first;
    RowSplit(rows[0], first);
    ASSERT_EQ(first.Count(), 11u);
    EXPECT_EQ(first.Item(1), whole);
    EXPECT_EQ(first.Item(2), u"30");
    xRow second;
    RowSplit(rows[1], second);
    EXPECT_EQ(second.Item(2), u"Custom text");
    EXPECT_EQ(second.Item(3).size() % 2, 0u);  // no surrogate pair was split
    EXPECT_LT(second.Item(3).size(), pairs.size());
    EXPECT_EQ(second.Item(3).substr(0, 2), u"\U0001F600");
    xRow third;
    RowSplit(rows[2], third);
    EXPECT_EQ(third.Item(3).size(), third.Item(4).size());  // the two long texts share the room
    // Together with the limit checked above, this leaves LEN_REGISTRY - 2 and LEN_REGISTRY - 1 as
    // possible lengths.
    EXPECT_GE(rows[2].size(), LEN_REGISTRY - 2);  // and use it all but a rounding
    xRow fourth;
    RowSplit(rows[3], fourth);
    for (std::uint32_t i = 1; i < fourth.Count(); ++i) EXPECT_EQ(fourth.Item(i), whole);  // ten whole texts
    EXPECT_NE(LogContents().find("The texts of rule 1 are cut to fit the match reply."), std::string::npos);
    EXPECT_EQ(LogContents().find("rule 0 "), std::string::npos);

    xRow row;
    // MakeRuleRow returns true when it had to cut a text, so the rules with texts of at most
    // LEN_TEXT give false.
    EXPECT_FALSE(MakeRuleRow(*rules_, 0, row));
    EXPECT_TRUE(MakeRuleRow(*rules_, 2, row));
    EXPECT_FALSE(MakeRuleRow(*rules_, 3, row));
}

}  // namespace
