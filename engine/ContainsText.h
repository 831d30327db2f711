// The case-insensitive text test of the rule matching.
#pragma once

#include <string_view>

// The lowercase form of one UTF-16 unit that is a whole character, as the C
// library's wide conversion gives it in a UTF-8 locale
// (platform::ToLowerCodePoint): every script with letter case, U+0130 and the
// accented Greek capitals included. A surrogate is returned unchanged.
char16_t LowerChar(char16_t c);

// Whether `pattern` occurs in `text` without regard to letter case: the texts
// are compared character by character (a surrogate pair is one character) in
// their lowercase forms (platform::ToLowerCodePoint). A pattern longer than
// the text, or an empty pattern in a text that is not empty, gives false; two
// empty texts give true. Allocates nothing.
bool ContainsText(std::u16string_view text, std::u16string_view pattern);
