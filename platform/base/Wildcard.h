// The "*" and "?" patterns of the phone's file searches.
#pragma once

#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// Whether `text` matches `pattern`: "*" stands for any run of characters,
// "?" for any one character, every other character for itself (compare
// folded forms for a match without regard to case).
bool WildcardMatch(std::u16string_view pattern, std::u16string_view text);

}  // namespace platform

#pragma GCC visibility pop
