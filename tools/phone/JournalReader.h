// Reading back the flat JSON objects of the device's journals (one object a
// line, values that are strings, numbers, true, false or null), for the
// plain-text reports of what the phone showed, played and sent, and for the
// tests that read the tools' JSON.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/base/Json.h"

namespace phone {

// A field's value: the decoded text of a string, the JSON text of a number
// or boolean, nothing for null.
using JournalFields = std::map<std::string, std::optional<std::string>>;

// Whether `value` is an object whose members are all strings, numbers,
// booleans or null.
bool IsFlatObject(const platform::Json& value);

// The members of the object `value` that are strings, numbers, booleans or
// null; members that are arrays or objects are left out. Empty for a value
// that is no object.
JournalFields FlatFields(const platform::Json& value);

// The fields of one journal line; nothing when it is not a flat object.
std::optional<JournalFields> ParseJournalLine(const std::string& line);

}  // namespace phone
