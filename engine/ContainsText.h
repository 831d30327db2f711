// The case-insensitive text test of the rule matching.
#pragma once

#include <string_view>

// The lowercase form of one UTF-16 unit: A-Z, the Latin-1 letters (À-Þ, not
// ×), Latin Extended-A (Ő → ő, Ű → ű, Ł → ł, …), Ÿ, basic Greek and basic
// Cyrillic. Every other unit is returned unchanged.
char16_t LowerChar(char16_t c);

// Whether `pattern` occurs in `text` without regard to letter case (LowerChar
// of each unit). A pattern longer than the text, or an empty pattern in a
// text that is not empty, gives false; two empty texts give true. Allocates
// nothing.
bool ContainsText(std::u16string_view text, std::u16string_view pattern);
