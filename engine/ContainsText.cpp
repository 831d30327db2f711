#include "engine/ContainsText.h"

char16_t LowerChar(char16_t c) {
    auto plus = [c](int offset) { return static_cast<char16_t>(c + offset); };
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? plus(32) : c;
    if (c >= 0xC0 && c <= 0xDE) return c == 0xD7 ? c : plus(32);
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs each capital with the small letter after it;
        // the pairs start on even units except in 0x139-0x148 and 0x179-0x17E.
        if (c == 0x130) return u'i';
        if (c == 0x178) return 0xFF;
        bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        bool noPair = c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F;
        if (noPair) return c;
        bool capital = oddCapitals ? (c % 2 == 1) : (c % 2 == 0);
        return capital ? plus(1) : c;
    }
    if (c >= 0x391 && c <= 0x3AB) return c == 0x3A2 ? c : plus(32);  // Greek
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return plus(37);
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return plus(63);
    if (c >= 0x410 && c <= 0x42F) return plus(32);  // Cyrillic
    if (c >= 0x400 && c <= 0x40F) return plus(80);
    return c;
}

namespace {

// LowerChar with the common ASCII case inline.
inline char16_t Lower(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    return LowerChar(c);
}

}  // namespace

bool ContainsText(std::u16string_view text, std::u16string_view pattern) {
    if (pattern.size() > text.size()) return false;
    if (!text.empty() && pattern.empty()) return false;
    const std::size_t last = text.size() - pattern.size();
    for (std::size_t start = 0; start <= last; ++start) {
        std::size_t i = 0;
        while (i < pattern.size() && Lower(text[start + i]) == Lower(pattern[i])) ++i;
        if (i == pattern.size()) return true;
    }
    return false;
}
