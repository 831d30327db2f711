// Notification bubbles on the desktop: the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus, through sd-bus.
//
// ShowOnDesktop queues a bubble and returns at once; a thread of the platform
// connects to the session bus on the first bubble, asks the server once what
// it supports ("body-markup", "actions"), and sends each bubble as one Notify
// call. No call waits longer than 1 s for its answer. A missing session bus,
// a missing, slow or failing server is no error: the bubble is then not shown
// on the desktop (the device's journal has it all the same), and the cause
// goes to the debug output; where no session bus's address or socket is
// there at all, nothing is started. A button pressed on the desktop
// (ActionInvoked with a button named "cmd:N") is sent to the bubble's sink
// window as WM_COMMAND with N as wParam and the bubble's id as lParam,
// without waiting.
//
// Failure injection names: "sd_bus_open_user" (no session bus) and
// "sd_bus_call_async" (a Notify that cannot be sent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/windows/Window.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

struct DesktopBubble {
    std::u16string title;
    std::u16string html;        // the bubble's page (BubblePage.h reads it)
    std::int32_t timeoutMs = -1;  // -1: the server's own default
    bool silent = false;        // the bubble plays no sound of its own
    HWND sink = nullptr;        // receives the buttons' WM_COMMAND
    DWORD id = 0;               // the notification's id, the command's lParam
};

// Queues the bubble for the desktop; never blocks on the bus. At most a few
// dozen bubbles wait at a time; beyond that the oldest waiting one is dropped.
void ShowOnDesktop(const DesktopBubble& bubble);

// Bubbles queued and not yet answered by the server (or given up), for
// tests and tools that wait until the desktop has been told.
std::size_t DesktopBubblesPending();

}  // namespace platform

#pragma GCC visibility pop
