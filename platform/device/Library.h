// Loading a library by file name, as the phone's loader does: a bare name is
// looked for in the calling program's directory, then in "\Windows" of the
// device; a path is a phone path. Exports keep their names.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

struct HINSTANCE__;
using HMODULE = HINSTANCE__*;
using FARPROC = void (*)();

// nullptr when the library is not found or cannot be loaded (failure
// injection "LoadLibraryW").
HMODULE LoadLibraryW(std::u16string_view fileName);

// The export `name` of the library, or nullptr.
FARPROC GetProcAddressW(HMODULE module, std::u16string_view name);

BOOL FreeLibrary(HMODULE module);

namespace platform {

// Keeps the shared library that holds `address` loaded until the process
// ends, whatever FreeLibrary is called on it: a platform service that runs a
// thread of its own (the desktop's bubbles and sounds) must not have its code
// unmapped under that thread. Nothing happens for the program itself.
void KeepModuleLoaded(const void* address);

}  // namespace platform

#pragma GCC visibility pop
