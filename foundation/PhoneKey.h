// The phone key: how the system tells whether two addresses name one
// telephone number. The rule matching keys its contacts cache by it, and the
// rule client's loop guards compare numbers with it, so that what one rule
// takes for the sender the guards take for the sender too.
#pragma once

#include <cstdint>
#include <string_view>

// The phone key of an address: its decimal digits (all others dropped) as
// a number; 0 for no digits. Mode 1 first reduces an address that ends
// with ">" to its part from the last "<". Digits after the first nineteen
// significant ones are ignored, so a key always fits.
std::uint64_t PhoneKey(std::u16string_view address, int mode);
