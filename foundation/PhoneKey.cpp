/*
 * Builds the key in one pass over the address, skipping whatever is not a digit.
 */
#include "foundation/PhoneKey.h"

std::uint64_t PhoneKey(std::u16string_view address, int mode) {
    if (address.empty()) return 0;
    if (mode == 1 && address.back() == u'>') {
        std::size_t open = address.rfind(u'<');
        // Digits in a display name before the "<" must not count: in mode 1 "Bob 2 <+4917>" gives
        // 4917, not 24917.
        if (open != std::u16string_view::npos) address = address.substr(open);
    }
    constexpr int kMaxDigits = 19;  // 10^19 - 1 still fits 64 bits
    std::uint64_t key = 0;
    int digits = 0;
    for (char16_t c : address) {
        if (c < u'0' || c > u'9') continue;
        if (key == 0 && c == u'0') continue;  // leading zeros carry no value
        if (digits == kMaxDigits) break;
        key = key * 10 + static_cast<std::uint64_t>(c - u'0');
        ++digits;
    }
    return key;
}
