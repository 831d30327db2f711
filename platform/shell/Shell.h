// Starting programs, as the phone's shell does: ShellExecuteEx starts the
// program at a phone path and returns at once.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/windows/Window.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

// What ShellExecuteEx starts. Only cbSize, lpFile, lpParameters and nShow
// are used; the other members are accepted and ignored (no verbs or
// directories on the device).
struct SHELLEXECUTEINFO {
    DWORD cbSize = 0;  // sizeof(SHELLEXECUTEINFO)
    ULONG fMask = 0;
    HWND hwnd = nullptr;
    const char16_t* lpVerb = nullptr;
    const char16_t* lpFile = nullptr;  // phone path of the program
    const char16_t* lpParameters = nullptr;  // the program's arguments, or none
    const char16_t* lpDirectory = nullptr;
    int nShow = 0;  // the show state the started program finds in StartupShowState
    HINSTANCE hInstApp = nullptr;
};

// Starts the host program that the phone path lpFile maps to (a link under
// "\Program Files\Quillmoor" on an installed device) with lpParameters
// split into its arguments (platform::SplitParameters), detached from the
// caller as platform::StartDetachedProgram starts programs (a session of
// its own, no standard streams of the caller, error output appended to
// <device>/shell/programs.log, reaped when it ends), and returns without
// waiting for it. Every program started is recorded as one line of the
// device's journal kStartedProgramsJournal: {"file": lpFile, "parameters":
// the parameters as given, "" for none}. FALSE when cbSize is wrong, lpFile
// is empty, or the program cannot be started (failure injection name
// "ShellExecuteEx").
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

// The show state this program was started with: the nShow of the
// ShellExecuteEx that started it (SW_HIDE for a start in the background),
// SW_SHOW for a program that the shell did not start (a user's command, a
// desktop entry). The started program's environment carries it, and the
// first call takes it out of the environment, so that the programs this one
// starts in turn do not inherit it.
int StartupShowState();

// The shell journal of the programs ShellExecuteEx started.
inline constexpr char kStartedProgramsJournal[] = "started.jsonl";

#pragma GCC visibility pop
