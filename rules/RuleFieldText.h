// What a rule's text field may hold so that `Settings\Rules.dat` reads back
// as written. The file has no escape: a "|" inside a field ends the field
// early and shifts every later field of the rule. Line breaks are kept: the
// reader takes a field up to its "|" whatever lines it spans (a multi-line
// reply text). The editors refuse "|"; xRule mends whatever reaches it
// anyway before it writes.
#pragma once

#include <string>
#include <string_view>

// Whether `text` holds a "|".
bool HoldsFieldSeparator(std::u16string_view text);

// `text` as xRule writes it: each "|" turned into "/". Text that needs no
// mending comes back unchanged.
std::u16string MendRuleField(std::u16string_view text);
