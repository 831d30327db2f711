// What a rule's text field may hold so that `Settings\Rules.dat` keeps one
// rule per line. The file has no escape: a "|" inside a field ends the field
// early and shifts every later field of the rule, and a line break splits
// the record's line for every reader that goes by lines. The editors refuse
// "|" and turn line breaks into spaces; xRule mends whatever reaches it
// anyway before it writes.
#pragma once

#include <string>
#include <string_view>

// Whether `text` holds a "|".
bool HoldsFieldSeparator(std::u16string_view text);

// Whether `text` holds a line feed or a carriage return.
bool HoldsLineBreak(std::u16string_view text);

// `text` with each line break (a carriage return and line feed pair, a lone
// line feed or a lone carriage return) turned into one space.
std::u16string LineBreaksToSpaces(std::u16string_view text);

// `text` as xRule writes it: line breaks turned into spaces and each "|"
// into "/". Text that needs no mending comes back unchanged.
std::u16string MendRuleField(std::u16string_view text);
