// The shell's notification bubble. A notification is appended to the
// device's journal "notifications.jsonl" (one JSON object a line: id, title,
// html, priority, duration, flags, the sink window's class and title and the
// icon's name, null without one); pressing one of its buttons sends the sink
// window WM_COMMAND with the button's command identifier as wParam and the
// notification's id as lParam, so that a sink of several bubbles knows
// which one was pressed. A sink answers 0 once the button has done its
// work and a nonzero value when it could not. Where a
// notification service runs on the desktop, the bubble is shown there as well
// (DesktopNotifier.h): its title, its page's text and buttons, its duration;
// a button pressed there comes back to the sink window the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/Icon.h"
#include "platform/windows/Window.h"
#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

inline constexpr DWORD SHNP_INFORM = 0x1B1;
inline constexpr DWORD SHNF_FORCEMESSAGE = 0x8;
inline constexpr DWORD SHNF_SILENT = 0x20;

struct GUID;

struct SHNOTIFICATIONDATA {
    DWORD cbStruct = 56;
    DWORD dwID = 0;
    DWORD npPriority = 0;
    DWORD csDuration = 0;
    HICON hicon = nullptr;
    DWORD grfFlags = 0;
    const GUID* clsid = nullptr;
    HWND hwndSink = nullptr;
    const char16_t* pszHTML = nullptr;
    const char16_t* pszTitle = nullptr;
    LPARAM lParam = 0;
};

// Adds the notification. E_INVALIDARG without data or HTML; E_FAIL when the
// journal cannot be written (failure injection name "SHNotificationAdd").
// The desktop's bubble follows without waiting and never changes the result.
HRESULT SHNotificationAdd(const SHNOTIFICATIONDATA* data);

namespace platform {

// Presses a button of the index-th notification of the journal (from 0):
// sends its sink window WM_COMMAND with `command` as wParam and the
// notification's id as lParam, and waits for the window's answer, given in
// `answer` (0: the button did its work). False when there is no such
// notification or its window is gone.
bool PressNotificationButton(std::size_t index, WPARAM command, LRESULT* answer = nullptr);

// A button of a notification's page: an input whose name is "cmd:N", with
// its label (the input's value).
struct NotificationButton {
    WPARAM command = 0;
    std::u16string label;
};

// The buttons of a notification page, in page order, as the shell offers
// them: every <input ...> with name='cmd:N' (or "cmd:N"); its value is the
// label. Inputs without such a name are no buttons.
std::vector<NotificationButton> NotificationButtons(std::u16string_view html);

}  // namespace platform

#pragma GCC visibility pop
