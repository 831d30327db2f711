// Text written into HTML, as the phone's notification bubbles carry it: the
// characters that HTML gives a meaning become character references, so
// that text stays text whatever it holds.
#pragma once

#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// The reference that writes `c` in HTML text: "&amp;", "&lt;", "&gt;",
// "&quot;" or "&#39;"; empty for every other character.
std::u16string_view HtmlReference(char16_t c);

// `text` with every character that has a reference written as it.
std::u16string EscapeHtml(std::u16string_view text);

}  // namespace platform

#pragma GCC visibility pop
