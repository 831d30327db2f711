// Conversions between the system's UTF-16 texts and UTF-8 at the platform
// edge. Invalid input never fails: an unpaired surrogate or a malformed UTF-8
// sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// The lower-case form of one character for the Latin letters (ASCII, Latin-1
// and Latin Extended-A, which hold every accented letter of the file-name
// alphabet), Greek and Cyrillic; other characters are returned unchanged.
char16_t ToLowerChar(char16_t c);

// The text with ToLowerChar applied to every character: the form in which
// names that compare without regard to letter case are matched.
std::u16string FoldCase(std::u16string_view text);

}  // namespace platform

#pragma GCC visibility pop
