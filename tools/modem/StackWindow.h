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

private:
    HWND window_ = nullptr;
};

}  // namespace modem
