#include "engine/ContainsText.h"

#include <cstddef>

#include "platform/base/CaseFolding.h"
#include "platform/base/Utf.h"

namespace {

using platform::CodePointAt;
using platform::IsHighSurrogate;
using platform::IsLowSurrogate;

// The lowercase form, with the common ASCII case inline.
inline char32_t Lower(char32_t c) {
    if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
    return platform::ToLowerCodePoint(c);
}

// Whether `pattern` matches `text` from `start` on.
bool MatchesAt(std::u16string_view text, std::size_t start, std::u16string_view pattern) {
    std::size_t t = start;
    std::size_t p = 0;
    while (p < pattern.size()) {
        if (t >= text.size()) return false;
        // The usual case: two units that are whole characters.
        char16_t a = text[t], b = pattern[p];
        if (a == b && !IsHighSurrogate(a)) {
            ++t;
            ++p;
            continue;
        }
        std::size_t textUnits = 0, patternUnits = 0;
        if (Lower(CodePointAt(text, t, &textUnits)) != Lower(CodePointAt(pattern, p, &patternUnits))) return false;
        t += textUnits;
        p += patternUnits;
    }
    return true;
}

}  // namespace

char16_t LowerChar(char16_t c) {
    if (IsHighSurrogate(c) || IsLowSurrogate(c)) return c;
    char32_t lower = Lower(c);
    // A character that would leave the units of one (none does today) stays as it is.
    return lower < 0x10000 ? static_cast<char16_t>(lower) : c;
}

bool ContainsText(std::u16string_view text, std::u16string_view pattern) {
    if (pattern.size() > text.size()) return false;
    if (!text.empty() && pattern.empty()) return false;
    const std::size_t last = text.size() - pattern.size();
    for (std::size_t start = 0; start <= last; ++start) {
        // A match never starts inside a surrogate pair.
        if (start > 0 && platform::IsSurrogatePairAt(text, start - 1)) continue;
        if (MatchesAt(text, start, pattern)) return true;
    }
    return false;
}
