#include "platform/base/Utf.h"

namespace platform {
namespace {

// Writes the UTF-8 bytes of `c` at `out` and returns the place after them.
char* WriteUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

struct Decoded {
    char32_t character;
    bool valid;
};

// Decodes the sequence at text[i] and advances i past it. An ill-formed
// sequence decodes to U+FFFD: a byte that starts no sequence alone; a lead
// byte with the continuation bytes that follow it, up to the first byte that
// is none or the end of the text; a complete sequence that is overlong, a
// surrogate or above U+10FFFF.
Decoded DecodeUtf8(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i++);
    if (lead < 0x80) return {lead, true};
    int extra = 0;
    if (lead >= 0xC2 && lead <= 0xDF) extra = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) extra = 2;
    else if (lead >= 0xF0 && lead <= 0xF4) extra = 3;
    if (extra == 0) return {kReplacementCharacter, false};
    char32_t c = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return {kReplacementCharacter, false};
        c = (c << 6) | (byte(i++) & 0x3F);
    }
    bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
    bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    if (overlong || surrogate || c > 0x10FFFF) return {kReplacementCharacter, false};
    return {c, true};
}

}  // namespace

void AppendUtf16(std::u16string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacementCharacter;
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
}

std::string ToUtf8(std::u16string_view text) {
    // Measured first and then written in place: a character appended at a
    // time costs several times the conversion itself.
    auto each = [&](auto&& write) {
        std::size_t units = 1;
        for (std::size_t i = 0; i < text.size(); i += units) {
            char32_t c = text[i];
            units = 1;
            if (c >= 0x80) c = CodePointAt(text, i, &units);
            write(c >= 0xD800 && c <= 0xDFFF ? kReplacementCharacter : c);
        }
    };
    std::size_t length = 0;
    each([&](char32_t c) { length += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; });
    std::string out(length, '\0');
    if (length == text.size()) {
        // Every unit is ASCII, a byte of its own.
        for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>(text[i]);
        return out;
    }
    char* next = out.data();
    each([&](char32_t c) { next = WriteUtf8(next, c); });
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) AppendUtf16(out, DecodeUtf8(text, i).character);
    return out;
}

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (!DecodeUtf8(text, i).valid) return false;
    }
    return true;
}

std::optional<std::size_t> FirstUnpairedSurrogate(std::u16string_view text) {
    std::size_t units = 1;
    for (std::size_t i = 0; i < text.size(); i += units) {
        char32_t c = CodePointAt(text, i, &units);
        if (c >= 0xD800 && c <= 0xDFFF) return i;
    }
    return std::nullopt;
}

std::size_t CutLength(std::u16string_view text, std::size_t length) {
    if (length >= text.size()) return text.size();
    return length > 0 && IsSurrogatePairAt(text, length - 1) ? length - 1 : length;
}

std::u16string_view CutText(std::u16string_view text, std::size_t length) {
    return text.substr(0, CutLength(text, length));
}

std::u16string DecimalText(std::int64_t value) {
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

char16_t ToLowerChar(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
    if (c >= 0x100 && c <= 0x137) return static_cast<char16_t>(c | 1);
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    if (c >= 0x14A && c <= 0x177) return static_cast<char16_t>(c | 1);
    if (c == 0x178) return 0xFF;
    if (c == 0x179 || c == 0x17B || c == 0x17D) return static_cast<char16_t>(c + 1);
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    return c;
}

std::u16string FoldCase(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = ToLowerChar(c);
    return out;
}

}  // namespace platform
