// Lower-case forms of characters as the C library's wide conversion gives
// them in a UTF-8 locale, for comparing texts without regard to letter case
// in every script that has case (Latin with U+0130, accented Greek, Cyrillic,
// Armenian, Georgian, Deseret, ...).
//
// The UTF-8 locale is made once, at the first call, and used through the
// *_l functions only: the program's global locale and that of its other
// threads stay as they are. Thread-safe.
#pragma once

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// towlower_l of `c` in the C library's UTF-8 locale. Where the C library has
// no UTF-8 locale, the Latin, Greek and Cyrillic letters of ToLowerChar
// (Utf.h) are lowered and every other character is returned unchanged.
char32_t ToLowerCodePoint(char32_t c);

}  // namespace platform

#pragma GCC visibility pop
