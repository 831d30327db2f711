// Windows and window messages between the programs of a device.
//
// A window is a Unix-domain socket in the device's private runtime directory,
// named after its class and title. A sent message blocks the sender until the
// receiver's window procedure has returned its result; a receiver serves one
// message at a time, on the thread that runs its message loop. Only processes
// of the same user are served (peer credentials are checked).
//
// Threads: one thread of a process runs its message loop (RunMessageLoop or
// PumpMessages) and so serves all of its windows; before any loop ran, the
// thread that created the first window counts as that thread. A message sent
// from that thread to a window of its own process calls the procedure
// directly; from any other thread it waits until the loop serves it. A thread
// blocked in SendMessageW serves nothing meanwhile, so two loop threads that
// send to each other's windows at the same time wait for each other.
//
// Failure injection names: "CreateWindowW", "FindWindowW", "SendMessageW",
// "SendNotifyMessageW", "GetClassNameW", "GetWindowTextW", "DestroyWindow",
// "GetWindowThreadProcessId".
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

struct HWND__;
// A window of this or another process. Handles stay valid for the life of the
// process that obtained them.
using HWND = HWND__*;

inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_USER = 0x0400;

using WNDPROC = std::function<LRESULT(HWND window, UINT message, WPARAM wParam, LPARAM lParam)>;

// Creates a window of this process with `className` and `title`, served by
// `procedure` from the thread that runs RunMessageLoop. Returns nullptr on
// failure (failure injection name "CreateWindowW").
HWND CreateWindowW(std::u16string_view className, std::u16string_view title, WNDPROC procedure);

// The class name and the title of a window of any process ("" when gone).
std::u16string GetClassNameW(HWND window);
std::u16string GetWindowTextW(HWND window);

// Removes the window; its procedure receives WM_DESTROY first, on the loop
// thread (a call from another thread while the loop runs waits for it there).
// A message being served when the window is destroyed still gets its reply;
// later ones get 0. FALSE for a window of another process or one already
// destroyed.
BOOL DestroyWindow(HWND window);

// The first live window whose class and title equal the given ones (exactly,
// letter case included); a null argument matches any. Returns nullptr when
// none exists. The socket of a process that died without closing its windows
// is no window; such leftovers are removed on the way.
HWND FindWindowW(const char16_t* className, const char16_t* title);

// The process that owns `window`: its id in `*processId` (when not null).
// Returns a nonzero value, or 0 (and *processId 0) when the window is gone.
// Failure injection name "GetWindowThreadProcessId".
DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);

// Delivers the message and waits until the window procedure has returned;
// returns its result, or 0 when the window is gone.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Delivers the message without waiting for the procedure. Messages from one
// thread to one window are served in the order sent. To a window of the loop
// thread's own, the message is served from the loop after the call returns.
BOOL SendNotifyMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Serves the windows of this process one message at a time until
// PostQuitMessage. Returns the exit code given to PostQuitMessage.
int RunMessageLoop();

// Ends RunMessageLoop after the message being served.
void PostQuitMessage(int exitCode);

// Runs `task` on the thread of this process's message loop, between two
// messages, in the order queued. Safe from any thread. Other platform services
// (such as message-store notifications) use it to call back on the program's
// own thread.
void QueueLoopTask(std::function<void()> task);

// Show states of ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
// WM_ACTIVATE's wParam for a window made the active one.
inline constexpr WPARAM WA_ACTIVE = 1;

// Asks the program that owns `window` to show or hide it: its procedure
// receives WM_SHOWWINDOW with wParam TRUE for SW_SHOW (FALSE for SW_HIDE) and
// lParam the show state, and the call waits until it has been handled.
// Returns whether the window was visible before, as far as the procedure's
// result tells (nonzero); FALSE when the window is gone.
BOOL ShowWindow(HWND window, int showState);

// Asks the program that owns `window` to bring it to the front and make it
// the active window: its procedure receives WM_ACTIVATE with WA_ACTIVE, and
// the call waits until it has been handled. FALSE when the window is gone.
BOOL SetForegroundWindow(HWND window);

// The descriptor of this process's message loop that polls readable while
// something waits to be served (MessageLoop::WaitDescriptor): a program that
// runs another event loop watches it and calls PumpMessages(0).
int MessageLoopDescriptor();

// Runs the queued loop tasks and pending messages now, on the calling thread,
// for programs and tests that wait without running RunMessageLoop. Returns
// after at most `milliseconds` when nothing is pending.
void PumpMessages(DWORD milliseconds);

#pragma GCC visibility pop
