/*
 * Turns a line of JSON into a map of text fields. The line parser first demands an object without
 * nested values and then has FlatFields convert it, which by itself would skip nested members
 * silently.
 */
#include "tools/phone/JournalReader.h"

namespace phone {

bool IsFlatObject(const platform::Json& value) {
    if (!value.is_object()) return false;
    for (const platform::Json& member : value) {
        if (member.is_structured()) return false;
    }
    return true;
}

JournalFields FlatFields(const platform::Json& value) {
    JournalFields fields;
    if (!value.is_object()) return fields;
    for (auto member = value.begin(); member != value.end(); ++member) {
        const platform::Json& field = member.value();
        if (field.is_structured()) continue;
        if (field.is_null()) {
            // The key stays in the map without a value, so null can be told from a missing member.
            fields[member.key()] = std::nullopt;
        } else if (field.is_string()) {
            fields[member.key()] = field.get<std::string>();
        } else {
            // The type is lost here: the number 12 and the string "12" both give the text 12.
            fields[member.key()] = platform::JsonLine(field);
        }
    }
    return fields;
}

std::optional<JournalFields> ParseJournalLine(const std::string& line) {
    std::optional<platform::Json> value = platform::ParseJson(line);
    if (!value || !IsFlatObject(*value)) return std::nullopt;
    return FlatFields(*value);
}

}  // namespace phone
