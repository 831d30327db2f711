// Small helpers of the rule client's COM objects.
#pragma once

#include <string>

#include "platform/ClassFactory.h"

// A count in decimal, for the debug texts.
inline std::u16string DecimalText(long value) {
    std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}
