// The phone's edge: options, values and texts that are not UTF-8.
#include <gtest/gtest.h>

#include <cstdint>

#include "tools/device/IsoTime.h"
#include "tools/phone/CommandLine.h"
#include "tools/phone/JournalReader.h"

namespace phone {
namespace {

TEST(CommandLineTest, SplitsOptionsFlagsAndWords) {
    // Only the options in the second list take a value; --json is known without being listed, and
    // a word may stand between options.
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
    // The byte C3 opens a two-byte sequence that never comes, and ED A0 80 would encode a
    // surrogate, which UTF-8 forbids. A bad word is named by its position, counted from 1, a bad
    // value by its option.
    for (const Case& c : {Case{{"--from"}, "--from needs a value"},
                          Case{{"--nope"}, "unknown option --nope"},
                          Case{{"--text", "\xC3"}, "the value of --text is not valid UTF-8 text"},
                          Case{{"\xED\xA0\x80"}, "argument 1 is not valid UTF-8 text"}}) {
        CommandLine line(c.arguments, {"--from", "--text"});
        EXPECT_FALSE(line.Valid());
        EXPECT_EQ(line.Error(), c.error);
    }
}

// The GNU forms: "=" joins a value (which may then look like an option),
// "--" ends the options, options and words mix in any order.
TEST(CommandLineTest, ReadsJoinedValuesAndTheEndOfOptions) {
    // The joined "--json" is only the text's value; the separate one sets the flag. "--from="
    // gives an empty value, which differs from none. After "--" even "--help" is a word, and the
    // "--" itself is not kept.
    CommandLine line({"w1", "--text=--json", "--from=", "--json", "--", "--from", "-x", "--help"}, {"--from", "--text"});
    ASSERT_TRUE(line.Valid()) << line.Error();
    EXPECT_EQ(line.Value("--text"), "--json");
    EXPECT_EQ(line.Value("--from"), "");
    EXPECT_TRUE(line.Json());
    EXPECT_FALSE(line.Help());
    EXPECT_EQ(line.Positional(), (std::vector<std::string>{"w1", "--from", "-x", "--help"}));
    // A value that only begins with one "-" is a value ("-5 degrees").
    CommandLine dash({"--text", "-5 degrees", "-"}, {"--text"});
    ASSERT_TRUE(dash.Valid()) << dash.Error();
    EXPECT_EQ(dash.Value("--text"), "-5 degrees");
    EXPECT_EQ(dash.Positional(), std::vector<std::string>{"-"});
    EXPECT_TRUE(CommandLine({"x", "--help"}, {}).Help());
}

TEST(CommandLineTest, RefusesWhatAScriptDidNotMean) {
    struct Case {
        Arguments arguments;
        const char* error;
    };
    // A separate value that begins with "--" is refused, since it more likely means a forgotten
    // value; the error shows the joined form that would pass. Shortened names such as --tex are
    // not completed to the full option.
    for (const Case& c : {
             Case{{"--to", "5", "--text", "--json"},
                  "--text needs a value, and --json is an option (for that text write --text=--json)"},
             Case{{"--text", "--"}, "--text needs a value, and -- is an option (for that text write --text=--)"},
             Case{{"--tex", "hi"}, "unknown option --tex"},
             Case{{"--js"}, "unknown option --js"},
             Case{{"--json=1"}, "--json takes no value"},
             Case{{"-j"}, "unknown option -j"},
             Case{{"--nope=3"}, "unknown option --nope"},
             Case{{"--text"}, "--text needs a value"},
         }) {
        CommandLine line(c.arguments, {"--to", "--text"});
        EXPECT_FALSE(line.Valid()) << c.error;
        EXPECT_EQ(line.Error(), c.error);
    }
    // Parsed afresh each time: an earlier refusal leaves nothing behind.
    CommandLine after({"--to", "1"}, {"--to"});
    EXPECT_TRUE(after.Valid()) << after.Error();
    EXPECT_EQ(after.Value("--to"), "1");
}

// The device tools' JSON times.
TEST(IsoTimeTest, WritesUtcWithMilliseconds) {
    EXPECT_EQ(devicetools::IsoTime(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(devicetools::IsoTime(1'797'705'005'250), "2026-12-19T18:30:05.250Z");
    // Times before 1970 must round down to the second: -1 is the last millisecond of 1969, not a
    // negative fraction of 1970.
    EXPECT_EQ(devicetools::IsoTime(-1), "1969-12-31T23:59:59.999Z");
    // This is the first millisecond of the year 10000, which no longer fits four digits, so the
    // result is empty.
    EXPECT_EQ(devicetools::IsoTime(253'402'300'800'000), "");
    EXPECT_EQ(devicetools::IsoTime(INT64_MIN), "");
}

TEST(JournalReaderTest, ReadsFlatObjectsOnly) {
    auto fields = ParseJournalLine("{\"file\": null, \"flags\": 1, \"title\": \"A \\\"q\\\" \\u00e1\\n\"}");
    ASSERT_TRUE(fields);
    EXPECT_EQ((*fields)["file"], std::nullopt);
    EXPECT_EQ((*fields)["flags"], "1");
    EXPECT_EQ((*fields)["title"], "A \"q\" \xC3\xA1\n");
    // A line is refused whole when it is cut off, followed by more text, nested, not an object or
    // not valid UTF-8.
    for (const char* bad : {"", "{", "{\"a\": 1} x", "[1]", "{\"a\": [1]}", "{\"a\": {}}", "{\"a\": \"\xFF\"}"}) {
        EXPECT_FALSE(ParseJournalLine(bad)) << bad;
    }
    // The tests' readers take the flat members of an object that has others.
    JournalFields flat = FlatFields(*platform::ParseJson("{\"a\": [1], \"b\": true, \"c\": {\"d\": 1}}"));
    EXPECT_EQ(flat, (JournalFields{{"b", "true"}}));
}

}  // namespace
}  // namespace phone
