// Starting programs, as the phone's shell does: ShellExecuteEx starts the
// program at a phone path and returns at once.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/windows/Window.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

// What ShellExecuteEx starts. Only cbSize, lpFile and nShow are used; the
// other members are accepted and ignored (no verbs, parameters or
// directories on the device).
struct SHELLEXECUTEINFO {
    DWORD cbSize = 0;  // sizeof(SHELLEXECUTEINFO)
    ULONG fMask = 0;
    HWND hwnd = nullptr;
    const char16_t* lpVerb = nullptr;
    const char16_t* lpFile = nullptr;  // phone path of the program
    const char16_t* lpParameters = nullptr;
    const char16_t* lpDirectory = nullptr;
    int nShow = 0;  // the show state the started program finds in StartupShowState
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

// The show state this program was started with: the nShow of the
// ShellExecuteEx that started it (SW_HIDE for a start in the background),
// SW_SHOW for a program that the shell did not start (a user's command, a
// desktop entry). The started program's environment carries it, and the
// first call takes it out of the environment, so that the programs this one
// starts in turn do not inherit it.
int StartupShowState();

#pragma GCC visibility pop
