// The kernel's debug print: texts that reach only an attached debugger and
// are never shown to the user. On the device the "debugger" is the standard
// error stream of a program started with QUILLMOOR_DEBUG set; otherwise the
// texts go nowhere.
#pragma once

#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

void OutputDebugStringW(std::u16string_view text);

#pragma GCC visibility pop
