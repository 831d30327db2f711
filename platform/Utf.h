// Conversions between the system's UTF-16 texts and UTF-8 at the platform
// edge. Invalid input never fails: an unpaired surrogate or a malformed UTF-8
// sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace platform
