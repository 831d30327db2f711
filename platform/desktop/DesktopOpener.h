// Handing a link to the desktop's handler for it (xdg-open), as a call
// button hands "tel:NUMBER" to the desktop's telephone program.
//
// Failure injection names: "DesktopHandlesScheme" (no handler) and
// "OpenOnDesktop" (the handler cannot be started).
#pragma once

#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// Whether the desktop has a handler for links of `scheme` ("tel"): what
// `xdg-mime query default x-scheme-handler/SCHEME` names. No xdg-mime, or
// one that names nothing within 2 s, is no handler. The answer is kept for
// a minute, since asking costs a program's start.
bool DesktopHandlesScheme(std::string_view scheme);

// Starts `xdg-open URI` detached and returns without waiting. False when it
// cannot be started.
bool OpenOnDesktop(const std::string& uri);

}  // namespace platform

#pragma GCC visibility pop
