// Reading back the flat JSON objects of the device's journals (one object a
// line, values that are strings, numbers, true, false or null), for the
// plain-text reports of what the phone showed, played and sent.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace phone {

// A field's value: the decoded text of a string, the literal text of a
// number or boolean, nothing for null.
using JournalFields = std::map<std::string, std::optional<std::string>>;

// The fields of one journal line; nothing when it is not a flat object.
std::optional<JournalFields> ParseJournalLine(const std::string& line);

}  // namespace phone
