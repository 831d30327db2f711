// The one text toolkit between the system's UTF-16 texts and the UTF-8 of
// files, arguments, journals and host paths: validation, conversion, the
// surrogate pairs of UTF-16 and the cut that never splits one.
//
// Conversions never fail: an unpaired surrogate or a malformed UTF-8
// sequence (a byte that starts nothing, a sequence cut short, an overlong
// form, an encoded surrogate, a code point above U+10FFFF) becomes U+FFFD.
// Where a caller must refuse such input instead, it asks IsValidUtf8 first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether text[at] and text[at + 1] are the two halves of one surrogate pair.
constexpr bool IsSurrogatePairAt(std::u16string_view text, std::size_t at) {
    return at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]);
}

// The character at text[at] and the units it takes in `*units`: 2 and the
// pair's code point for a surrogate pair, else 1 and the unit itself (an
// unpaired surrogate too). `at` must be inside the text.
constexpr char32_t CodePointAt(std::u16string_view text, std::size_t at, std::size_t* units) {
    if (IsSurrogatePairAt(text, at)) {
        *units = 2;
        return 0x10000 + ((static_cast<char32_t>(text[at]) - 0xD800) << 10) + (text[at + 1] - 0xDC00);
    }
    *units = 1;
    return text[at];
}

// Appends the code point as UTF-16 (a surrogate pair above U+FFFF); a
// surrogate code point or one above U+10FFFF is appended as U+FFFD.
void AppendUtf16(std::u16string& out, char32_t c);

// The UTF-16 text as UTF-8 and back; see above for what invalid input becomes.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

// Whether `text` is well-formed UTF-8: FromUtf8 would put no U+FFFD in place
// of anything.
bool IsValidUtf8(std::string_view text);

// The index of the first surrogate of `text` that is not half of a pair;
// nothing when the text is well-formed UTF-16.
std::optional<std::size_t> FirstUnpairedSurrogate(std::u16string_view text);

// The length at which `text` is cut to at most `length` units without
// splitting a surrogate pair: `length` itself, one less when the unit before
// it is the first half of a pair, the text's size when `length` is beyond it.
// An unpaired surrogate is a character of its own and is kept like any other.
std::size_t CutLength(std::u16string_view text, std::size_t length);

// The first CutLength(text, length) units of `text` (a view into it).
std::u16string_view CutText(std::u16string_view text, std::size_t length);

// `value` in decimal digits, with "-" before a negative one.
std::u16string DecimalText(std::int64_t value);

// The lower-case form of one character for the Latin letters (ASCII, Latin-1
// and Latin Extended-A, which hold every accented letter of the file-name
// alphabet), Greek and Cyrillic; other characters are returned unchanged.
char16_t ToLowerChar(char16_t c);

// The text with ToLowerChar applied to every character: the form in which
// names that compare without regard to letter case are matched.
std::u16string FoldCase(std::u16string_view text);

}  // namespace platform

#pragma GCC visibility pop
