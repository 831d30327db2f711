// The loop guards' decisions, case by case.
#include "ruleclient/LoopGuard.h"

#include <gtest/gtest.h>

#include "foundation/Settings.h"
#include "testsupport/TestDevice.h"

namespace {

// Feeds tables of inputs and expected answers to the checks behind automatic replies: whether a
// number may be answered, whether the last answer is too recent, how a delay text is read and
// whether two numbers are the same. These take all they need as arguments. Only the reply interval
// is read from the registry, so its test alone runs on the device fixture.
TEST(LoopGuard, OnlyDialableNumbersBeyondShortCodesAreAnswered) {
    // Digits are counted, not characters: "123456" has six and passes, while "+12345" has five and
    // is a short code despite its six characters. A plus counts only in front, and spaces,
    // brackets, hyphens and dots are skipped. A letter, "*" or "#" makes the text not dialable,
    // however many digits it has.
    const std::pair<std::u16string_view, ReplyRefusal> cases[] = {
        {u"+3630111", ReplyRefusal::None},
        {u"+36 (30) 111-22.33", ReplyRefusal::None},
        {u"123456", ReplyRefusal::None},
        {u"12345", ReplyRefusal::ShortCode},
        {u"+12345", ReplyRefusal::ShortCode},
        {u"1 2 3", ReplyRefusal::ShortCode},
        {u"BANK", ReplyRefusal::NotDialable},
        {u"Shop 4455667", ReplyRefusal::NotDialable},
        {u"*100#", ReplyRefusal::NotDialable},
        {u"36+30111", ReplyRefusal::NotDialable},
        {u"+", ReplyRefusal::NotDialable},
        {u"", ReplyRefusal::NotDialable},
    };
    for (const auto& [number, refusal] : cases) {
        EXPECT_EQ(CheckReplyNumber(number), refusal) << std::string(number.begin(), number.end());
    }
}

TEST(LoopGuard, AnAnswerHoldsTheNextBackForTheInterval) {
    constexpr std::int64_t kLast = 1'000'000;
    EXPECT_FALSE(AnsweredRecently(std::nullopt, kLast, 3600));
    EXPECT_TRUE(AnsweredRecently(kLast, kLast, 3600));
    // Times are in milliseconds and the interval in seconds: 3600 seconds are 3,600,000 ms, so one
    // millisecond less still holds the reply back and the full interval does not.
    EXPECT_TRUE(AnsweredRecently(kLast, kLast + 3'599'999, 3600));
    EXPECT_FALSE(AnsweredRecently(kLast, kLast + 3'600'000, 3600));
    // An interval of 0 holds nothing back, not even within the same millisecond.
    EXPECT_FALSE(AnsweredRecently(kLast, kLast, 0));
    // An answer after now (a clock set back) holds the reply back too.
    EXPECT_TRUE(AnsweredRecently(kLast, kLast - 1, 3600));
}

TEST(LoopGuard, DelayIsAWholeNumberOfSeconds) {
    // At most nine digits are taken, so "1234567890" is refused by its length. Zero gives no
    // value, just like malformed text, so the caller sees no difference between the two.
    const std::pair<std::u16string_view, std::optional<std::int64_t>> cases[] = {
        {u"30", 30}, {u"007", 7}, {u"999999999", 999999999}, {u"0", std::nullopt}, {u"", std::nullopt},
        {u"-5", std::nullopt}, {u"30s", std::nullopt}, {u" 30", std::nullopt}, {u"1234567890", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(ReplyDelaySeconds(text), seconds) << std::string(text.begin(), text.end());
    }
}

// As the rule matching compares them: by their digits.
TEST(LoopGuard, NumbersCompareByTheirDigits) {
    // Texts without any digit are compared as they stand. Comparing digits alone would make "BANK"
    // and "SHOP" equal, as both have none.
    const std::tuple<std::u16string_view, std::u16string_view, bool> cases[] = {
        {u"+36 30 111", u"+3630111", true},
        {u"(030) 111-22", u"03011122", true},
        {u"+36 30 444 5566", u"36304445566", true},
        {u"Anna <+36304445566>", u"36 30 444 5566", true},
        {u"+3630111", u"+3630112", false},
        {u"+3630111", u"BANK", false},
        {u"BANK", u"BANK", true},
        {u"BANK", u"SHOP", false},
    };
    for (const auto& [a, b, same] : cases) {
        EXPECT_EQ(SameNumber(a, b), same) << std::string(a.begin(), a.end()) << " / " << std::string(b.begin(), b.end());
    }
}

class ReplyIntervalTest : public quilltest::DeviceTest {};

TEST_F(ReplyIntervalTest, MissingIsAnHourAndZeroStaysZero) {
    EXPECT_EQ(ReplyInterval(), DEFAULT_REPLY_INTERVAL);
    // A stored 0 has to be told from a missing value; taking it for missing would bring the
    // default interval back.
    SetRegistryNum(REPLY_INTERVAL, 0);
    EXPECT_EQ(ReplyInterval(), 0u);
    SetRegistryNum(REPLY_INTERVAL, 90);
    EXPECT_EQ(ReplyInterval(), 90u);
}

}  // namespace
