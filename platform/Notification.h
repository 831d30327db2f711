// The shell's notification bubble. A notification is appended to the
// device's journal "notifications.jsonl" (one JSON object a line: id, title,
// html, priority, duration, flags and the sink window's class and title);
// pressing one of its buttons sends the sink window WM_COMMAND with the
// button's command identifier.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Window.h"
#include "platform/WinTypes.h"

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
    const void* hicon = nullptr;
    DWORD grfFlags = 0;
    const GUID* clsid = nullptr;
    HWND hwndSink = nullptr;
    const char16_t* pszHTML = nullptr;
    const char16_t* pszTitle = nullptr;
    LPARAM lParam = 0;
};

// Adds the notification. E_INVALIDARG without data or HTML; E_FAIL when the
// journal cannot be written (failure injection name "SHNotificationAdd").
HRESULT SHNotificationAdd(const SHNOTIFICATIONDATA* data);

namespace platform {

// Presses a button of the index-th notification of the journal (from 0):
// sends its sink window WM_COMMAND with `command` as wParam, without waiting.
// False when there is no such notification or its window is gone.
bool PressNotificationButton(std::size_t index, WPARAM command);

}  // namespace platform

#pragma GCC visibility pop
