// The window that tells the device's other programs that quillmodem carries
// the SMS through a real stack (class phone::kSmsStackWindowClass, titled
// with the stack, such as "quillmodem --modemmanager"): while it is there,
// "quillphone send" leaves its message in the Outbox for quillmodem, which
// sends it at its next look. Held by a running bridge for its lifetime.
#pragma once

#include <string>

#include "platform/windows/Window.h"

namespace modem {

class StackWindow {
public:
    // Opens the window; a failure is logged and the bridge runs without it
    // (then "quillphone send" uses the phone's own radio).
    explicit StackWindow(const std::string& stack);
    ~StackWindow();
    StackWindow(const StackWindow&) = delete;
    StackWindow& operator=(const StackWindow&) = delete;

    // Whether a submitted message was told since the last call (messages
    // are served by PumpMessages on the bridge's thread).
    static bool TakeSubmitted();

    // Removes the window before its holder's end. A handler that delivers
    // one message holds the window while the rules run, so that what they
    // submit is left to it; it closes the window, then sends the Outbox a
    // last time: whatever was submitted while the window was there leaves
    // through the stack, and what comes later goes the phone's own way.
    void Close();

private:
    HWND window_ = nullptr;
};

}  // namespace modem
