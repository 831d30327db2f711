// gammu-smsd's RunOnReceive environment, as gammu-smsd 1.42 sets it (the
// single message recorded from a run with its dummy phone), and the
// gammu-smsd-inject command.
#include <gtest/gtest.h>

#include <map>

#include "platform/base/FileTime.h"
#include "tools/modem/GammuMessage.h"
#include "tools/modem/tests/LocalTime.h"

namespace modem {
namespace {

using Environment = std::map<std::string, std::string>;

// The lookup keeps a reference to the map, not a copy, so the map must outlive it; a temporary
// lasts only to the end of the full expression. A missing name gives nullptr, as getenv does,
// which keeps "not set" apart from "set to nothing".
EnvironmentLookup Lookup(const Environment& environment) {
    return [&environment](const char* name) -> const char* {
        auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

const Environment kSingle{{"SMS_1_CLASS", "-1"},      {"SMS_MESSAGES", "1"},        {"SMS_1_NUMBER", "+3630111"},
                          {"SMS_1_REFERENCE", "0"},   {"SMS_1_TEXT", "hello there"}, {"DECODED_PARTS", "0"}};

TEST(GammuMessageTest, ReadsOneMessageOfOneOrManyParts) {
    struct Case {
        const char* name;
        Environment environment;
        std::u16string text;
    };
    // The decoded text has an accented letter that the joined parts lack, so the expected text
    // shows which of the two the reader took.
    Environment multipart{{"SMS_MESSAGES", "2"},       {"SMS_1_NUMBER", "+3630111"}, {"SMS_1_TEXT", "first half "},
                          {"SMS_2_NUMBER", "+3630111"}, {"SMS_2_TEXT", "second half"}, {"DECODED_PARTS", "1"},
                          {"DECODED_1_TEXT", "first half second h\xC3\xA1lf"}};
    // With no decoded text the parts are joined in their order. The space that ends the first part
    // must survive, or the two halves would run together.
    Environment undecoded = multipart;
    undecoded.erase("DECODED_1_TEXT");
    undecoded["DECODED_PARTS"] = "0";
    const Case cases[] = {{"single", kSingle, u"hello there"},
                          {"multipart", multipart, u"first half second h\u00E1lf"},
                          {"parts without decoded text", undecoded, u"first half second half"}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(HasGammuMessage(Lookup(c.environment)));
        std::optional<phone::IncomingSms> sms = ReadGammuMessage(Lookup(c.environment), {}, &error);
        ASSERT_TRUE(sms) << c.name << ": " << error;
        EXPECT_EQ(sms->from, u"+3630111") << c.name;
        EXPECT_EQ(sms->text, c.text) << c.name;
        // No message id is passed here, and the environment alone gives no time.
        EXPECT_FALSE(sms->timestamp) << c.name;
    }
}

TEST(GammuMessageTest, InboxFileNameGivesTheTimestamp) {
    std::string error;
    // The name carries date and time as digits: 20261218 and 164829 are read as 18 December 2026,
    // 16:48:29, in local time.
    std::optional<phone::IncomingSms> sms =
        ReadGammuMessage(Lookup(kSingle), {"IN20261218_164829_00_+3630111_00.txt"}, &error);
    ASSERT_TRUE(sms && sms->timestamp);
    EXPECT_EQ(platform::FileTimeToTicks(*sms->timestamp), LocalTimeTicks(2026, 12, 18, 16, 48, 29));
    // A database backend's message id says nothing of the time.
    EXPECT_FALSE(ReadGammuMessage(Lookup(kSingle), {"42"}, &error)->timestamp);
}

TEST(GammuMessageTest, BrokenEnvironmentsSayWhy) {
    struct Case {
        Environment environment;
        const char* error;
    };
    // Each broken environment is the good one with a single change, so the reason given can only
    // come from that change.
    Environment noNumber = kSingle;
    noNumber.erase("SMS_1_NUMBER");
    Environment missingPart = kSingle;
    // Two parts are announced but only the first has its variables, so the error must name the
    // second.
    missingPart["SMS_MESSAGES"] = "2";
    Environment badText = kSingle;
    // The byte FF occurs nowhere in valid UTF-8.
    badText["SMS_1_TEXT"] = "\xFF";
    const Case cases[] = {{{{"SMS_MESSAGES", "x"}}, "SMS_MESSAGES is not a count of parts"},
                          {noNumber, "SMS_1_NUMBER is missing"},
                          {missingPart, "SMS_2_TEXT is missing"},
                          {badText, "the number or the text is not UTF-8"}};
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadGammuMessage(Lookup(c.environment), {}, &error));
        EXPECT_EQ(error, c.error);
    }
    // An empty environment is told apart before any reading: it holds no message at all, rather
    // than a broken one.
    EXPECT_FALSE(HasGammuMessage(Lookup({})));
}

TEST(GammuMessageTest, InjectCommandCarriesTheTextAsUtf8) {
    // The length after "-autolen" counts characters, not bytes: the text has 4 characters but
    // takes 5 bytes in UTF-8.
    EXPECT_EQ(GammuInjectCommand("/etc/gammu-smsdrc", u"+3630111", u"sz\u00E9p"),
              (std::vector<std::string>{"gammu-smsd-inject", "-c", "/etc/gammu-smsdrc", "TEXT", "+3630111", "-autolen",
                                        "4", "-textutf8", "sz\xC3\xA9p"}));
    // Without a configuration path both "-c" and its value go, which leaves 7 of the 9 arguments.
    // The empty text still counts as one.
    EXPECT_EQ(GammuInjectCommand("", u"1", u"").size(), 7u);
}

}  // namespace
}  // namespace modem
