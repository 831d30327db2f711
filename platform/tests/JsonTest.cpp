// The JSON text the journals and the tools write, and what reads it back.
#include "platform/base/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using platform::Json;

// A list of name and value pairs becomes an object and another list an array, so {1, "x",
// Json::array()} prints as [1, "x", []]. Comparing whole strings fixes the single space after each
// colon and comma. The z, a, m case fails if members are ever sorted by name.
TEST(Json, LinesKeepTheLayoutAndTheOrderOfMembers) {
    struct Case {
        const char* name;
        Json value;
        std::string line;
    } cases[] = {
        {"empty object", Json::object(), "{}"},
        {"empty array", Json::array(), "[]"},
        {"members in the order added", {{"z", 1}, {"a", nullptr}, {"m", false}}, R"({"z": 1, "a": null, "m": false})"},
        {"nested", {{"a", {1, "x", Json::array()}}, {"b", {{"c", -2}}}}, R"({"a": [1, "x", []], "b": {"c": -2}})"},
        {"largest and smallest integers",
         {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int64_t>::min()},
         "[18446744073709551615, -9223372036854775808]"},
        {"quotes, backslashes and line breaks", "a\"b\\c/\n\r\t", R"("a\"b\\c/\n\r\t")"},
        {"other control characters", "\x01\x1f\x08\x0c\x7f", "\"\\u0001\\u001f\\b\\f\x7f\""},
        {"UTF-8 as it is", "\xC3\xA9 \xF0\x9F\x98\x80", "\"\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"ill-formed UTF-8 replaced", "a\xFF" "b\xC3", "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\""},
        {"ill-formed UTF-8 in a name replaced", {{"n\xFF", 1}}, "{\"n\xEF\xBF\xBD\": 1}"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::JsonLine(c.value), c.line) << c.name;
}

TEST(Json, ParsesOneValueAndRefusesAnythingElse) {
    std::optional<Json> parsed = platform::ParseJson(" {\"t\": \"\\u00e1\\ud83d\\ude00\\n\", \"n\": [1, 2]}\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["t"], "\xC3\xA1\xF0\x9F\x98\x80\n");
    EXPECT_EQ((*parsed)["n"], Json({1, 2}));
    // The parser is stricter than the writer: JsonLine replaces ill-formed UTF-8, while here a
    // lone surrogate, a stray FF and the overlong C0 AF refuse the text.
    for (const char* bad : {"", "{", "{\"a\" 1}", "{\"a\": 1} x", "[1]]", "nul", "{\"a\": \"\\uZZZZ\"}",
                            "\"\\ud800\"", "\"\xFF\"", "\"\xC0\xAF\"", "\"tab\tinside\""}) {
        EXPECT_FALSE(platform::ParseJson(bad)) << bad;
    }
}

// The lines already use the writer's own spacing and escapes; otherwise they would parse but not
// compare equal.
TEST(Json, WrittenLinesReadBackAsWritten) {
    for (const char* line : {R"({"file": "\\Windows\\Ring.wav", "flags": 131073})",
                             R"({"id": 7, "html": "<p>\"x\"</p>\n", "icon": null, "sent": true})",
                             R"([{"to": "+361", "text": "\u0001 \b"}, {}])"}) {
        std::optional<Json> parsed = platform::ParseJson(line);
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(platform::JsonLine(*parsed), line);
    }
}

}  // namespace
