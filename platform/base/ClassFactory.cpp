/*
 * Turns a GUID into its 38-character text and back, with the dashes at fixed places in both
 * directions. Parsing checks length and punctuation first and then reads each hex group at its
 * known offset, so that check is what keeps the digit reader inside the text.
 */
#include "platform/base/ClassFactory.h"

#include <cstdio>

namespace platform {
namespace {

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Reads `digits` hex digits at `at`; false on anything else.
bool ReadHex(std::u16string_view text, std::size_t at, std::size_t digits, std::uint32_t* value) {
    *value = 0;
    // The caller guarantees that at + digits lies within the text. The digits 1F give 1, then 16 +
    // 15 = 31.
    for (std::size_t i = 0; i < digits; ++i) {
        int digit = HexDigit(text[at + i]);
        if (digit < 0) return false;
        *value = (*value << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
}

}  // namespace

std::u16string GuidText(const GUID& guid) {
    // Holds the 38 characters and the closing NUL, which is left out of the result.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return std::u16string(text, text + 38);
}

std::optional<GUID> ParseGuidText(std::u16string_view text) {
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text[0] != u'{' || text[37] != u'}' || text[9] != u'-' ||
        text[14] != u'-' || text[19] != u'-' || text[24] != u'-') {
        return std::nullopt;
    }
    GUID guid;
    std::uint32_t value = 0;
    if (!ReadHex(text, 1, 8, &value)) return std::nullopt;
    guid.Data1 = value;
    if (!ReadHex(text, 10, 4, &value)) return std::nullopt;
    guid.Data2 = static_cast<std::uint16_t>(value);
    if (!ReadHex(text, 15, 4, &value)) return std::nullopt;
    guid.Data3 = static_cast<std::uint16_t>(value);
    // Data4 is read byte by byte in text order; the step from 22 to 25 jumps the dash at 24.
    const std::size_t bytePositions[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, bytePositions[i], 2, &value)) return std::nullopt;
        guid.Data4[i] = static_cast<std::uint8_t>(value);
    }
    return guid;
}

}  // namespace platform
