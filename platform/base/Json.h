// JSON for what the device's journals and the tools write and read back:
// values are nlohmann's ordered_json, so an object's members keep the order in
// which they were added, and the text is written and parsed by that library.
//
//   platform::Json line = {{"to", platform::ToUtf8(to)}, {"sent", true}};
//   std::string text = platform::JsonLine(line);  // {"to": "+361", "sent": true}
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

using Json = nlohmann::ordered_json;

// `value` as one line of JSON text, laid out as the journals and the tools'
// outputs have always been: ", " between members and between elements, ": "
// after a member's name, no line break. Never throws: a text that is not
// well-formed UTF-8 is written with U+FFFD in place of each bad sequence.
std::string JsonLine(const Json& value);

// The JSON value that `text` holds (white space around it allowed); nothing
// when it is not exactly one JSON value: bad syntax, text after the value,
// a string that is not well-formed UTF-8. Never throws.
std::optional<Json> ParseJson(std::string_view text);

}  // namespace platform

#pragma GCC visibility pop
