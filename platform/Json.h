// The few pieces of JSON that the device's journals and the tools write.
#pragma once

#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// `text` (UTF-8) as a JSON string literal, quotes included; control
// characters, quotes and backslashes are escaped.
std::string JsonQuote(std::string_view text);
std::string JsonQuote(std::u16string_view text);

}  // namespace platform

#pragma GCC visibility pop
