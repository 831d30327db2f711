// Starting programs, as the phone's shell does: ShellExecuteEx starts the
// program at a phone path and returns at once.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/windows/Window.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

// What ShellExecuteEx starts. Only cbSize and lpFile are used; the other
// members are accepted and ignored (no verbs, parameters, directories or
// show states on the device).
struct SHELLEXECUTEINFO {
    DWORD cbSize = 0;  // sizeof(SHELLEXECUTEINFO)
    ULONG fMask = 0;
    HWND hwnd = nullptr;
    const char16_t* lpVerb = nullptr;
    const char16_t* lpFile = nullptr;  // phone path of the program
    const char16_t* lpParameters = nullptr;
    const char16_t* lpDirectory = nullptr;
    int nShow = 0;
    HINSTANCE hInstApp = nullptr;
};

// Starts the host program that the phone path lpFile maps to (a link under
// "\Program Files\Quillmoor" on an installed device) in a session of its own,
// detached from the caller, and returns without waiting for it. The program
// inherits the environment (and so the device) but none of the caller's
// standard streams: its standard input and output are /dev/null, and its
// standard error is appended to <device>/shell/programs.log (or /dev/null
// when that cannot be opened), so a started program holds no pipe of its
// starter open and its fatal-error reports are kept. The started program is reaped when it ends, so none is left a
// zombie. FALSE when cbSize is wrong, lpFile is empty, or the program cannot
// be started (failure injection name "ShellExecuteEx").
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

#pragma GCC visibility pop
