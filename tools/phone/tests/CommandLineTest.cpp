// The phone's edge: options, values and texts that are not UTF-8.
#include <gtest/gtest.h>

#include "tools/phone/CommandLine.h"
#include "tools/phone/JournalReader.h"

namespace phone {
namespace {

TEST(CommandLineTest, SplitsOptionsFlagsAndWords) {
    CommandLine line({"--from", "+36 1", "word", "--json", "--text", "a|b\nc"}, {"--from", "--text"});
    ASSERT_TRUE(line.Valid());
    EXPECT_TRUE(line.Json());
    EXPECT_EQ(line.Value("--from"), "+36 1");
    EXPECT_EQ(line.Value("--text"), "a|b\nc");
    EXPECT_EQ(line.Positional(), std::vector<std::string>{"word"});
    EXPECT_FALSE(line.Value("--to"));
}

TEST(CommandLineTest, BadLinesSayWhy) {
    struct Case {
        Arguments arguments;
        const char* error;
    };
    for (const Case& c : {Case{{"--from"}, "--from needs a value"},
                          Case{{"--nope"}, "unknown option --nope"},
                          Case{{"--text", "\xC3"}, "the value of --text is not valid UTF-8 text"},
                          Case{{"\xED\xA0\x80"}, "argument 1 is not valid UTF-8 text"}}) {
        CommandLine line(c.arguments, {"--from", "--text"});
        EXPECT_FALSE(line.Valid());
        EXPECT_EQ(line.Error(), c.error);
    }
}

TEST(JournalReaderTest, ReadsFlatObjectsOnly) {
    auto fields = ParseJournalLine("{\"file\": null, \"flags\": 1, \"title\": \"A \\\"q\\\" \\u00e1\\n\"}");
    ASSERT_TRUE(fields);
    EXPECT_EQ((*fields)["file"], std::nullopt);
    EXPECT_EQ((*fields)["flags"], "1");
    EXPECT_EQ((*fields)["title"], "A \"q\" \xC3\xA1\n");
    for (const char* bad : {"", "{", "{\"a\": 1} x", "[1]", "{\"a\": [1]}", "{\"a\": {}}", "{\"a\": \"\xFF\"}"}) {
        EXPECT_FALSE(ParseJournalLine(bad)) << bad;
    }
    // The tests' readers take the flat members of an object that has others.
    JournalFields flat = FlatFields(*platform::ParseJson("{\"a\": [1], \"b\": true, \"c\": {\"d\": 1}}"));
    EXPECT_EQ(flat, (JournalFields{{"b", "true"}}));
}

}  // namespace
}  // namespace phone
