#include "platform/base/CaseFolding.h"

#include <locale.h>
#include <wctype.h>

#include "platform/base/Utf.h"

namespace platform {
namespace {

// The C library's UTF-8 character classes, or none where it has no such
// locale. Never freed: it serves the program until it ends.
locale_t Utf8Locale() {
    static const locale_t locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            if (locale_t made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) return made;
        }
        return static_cast<locale_t>(0);
    }();
    return locale;
}

}  // namespace

char32_t ToLowerCodePoint(char32_t c) {
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
    locale_t locale = Utf8Locale();
    if (locale == static_cast<locale_t>(0)) return c < 0x10000 ? ToLowerChar(static_cast<char16_t>(c)) : c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

}  // namespace platform
