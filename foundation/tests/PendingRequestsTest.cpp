// The requests for pending work: what the rule client writes, the engine reads.
#include "foundation/PendingRequests.h"

#include <gtest/gtest.h>

namespace {

TEST(PendingRequestsTest, ReadBackAsWritten) {
    // A due time of this size does not fit in 32 bits, so a conversion that cut it short would
    // show at dueMs.
    PendingReply reply{1'800'000'030'000, u"+3630111", u"back | soon"};
    std::optional<PendingReply> read = ParsePendingReply(PendingReplyText(reply));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->dueMs, reply.dueMs);
    EXPECT_EQ(read->number, reply.number);
    EXPECT_EQ(read->text, u"back   soon");  // a row carries no "|" inside a text

    // The entry id holds 0x00 and 0xFF, so a round trip that stopped at a zero byte or lost a high
    // bit would show here.
    ToneRepeat tone{u"\\Windows\\Ring.wav", u"Repat until read", {0x00, 0xAB, 0x10, 0xFF}, 42};
    std::optional<ToneRepeat> back = ParseToneRepeat(ToneRepeatText(tone));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sound, tone.sound);
    EXPECT_EQ(back->repetition, tone.repetition);
    EXPECT_EQ(back->entryId, tone.entryId);
    EXPECT_EQ(back->arrivalMs, 42);
}

TEST(PendingRequestsTest, OtherTextsAreNoRequests) {
    // In turn: empty, the text missing, a due time that is no number, a negative one, and a fourth
    // field after the text.
    for (std::u16string_view text : {u"", u"30|+36|", u"x|+36|hi|", u"-1|+36|hi|", u"1|+36|hi|more|"}) {
        EXPECT_FALSE(ParsePendingReply(text)) << std::string(text.begin(), text.end());
    }
    // In turn: three hex digits, which make no whole byte, letters outside hex, an arrival that is
    // no number, and no arrival.
    for (std::u16string_view text : {u"a|b|ABC|1|", u"a|b|zz|1|", u"a|b|AB|x|", u"a|b|AB|"}) {
        EXPECT_FALSE(ParseToneRepeat(text)) << std::string(text.begin(), text.end());
    }
}

TEST(PendingRequestsTest, RepetitionsAndTheirPlays) {
    EXPECT_EQ(TonePlays(u"Repat 2 times"), 2);
    EXPECT_EQ(TonePlays(u"Repat 5 times"), 5);
    EXPECT_EQ(TonePlays(u"Repat 10 times"), 10);
    EXPECT_EQ(TonePlays(u"Repat until read"), PLAYS_UNTIL_READ);
    EXPECT_EQ(TonePlays(u"Play once"), std::nullopt);
    EXPECT_EQ(TonePlays(u"repat 5 times"), std::nullopt);
}

}  // namespace
