/*
 * Opens a window of a fixed class and turns each submission message that reaches it into one
 * process-wide flag, which the bridge reads and clears in a single step. Several messages between
 * two reads therefore count as one. The window procedure captures nothing, so the flag is kept
 * outside the object.
 */
#include "tools/modem/StackWindow.h"

#include <atomic>

#include "platform/base/Utf.h"
#include "tools/device/DeviceCheck.h"
#include "platform/messaging/SmsTransportWake.h"
#include "tools/modem/ModemLog.h"
#include "tools/phone/SmsTransport.h"

namespace modem {
namespace {

std::atomic<bool> submitted{false};

}  // namespace

bool StackWindow::TakeSubmitted() { return submitted.exchange(false); }

// quillctl finds the bridge by the class of the device tools, which the
// phone's own programs know under their name.
static_assert(std::u16string_view(phone::kSmsStackWindowClass) == devicetools::kSmsStackWindowClass);

StackWindow::StackWindow(const std::string& stack) {
    window_ = CreateWindowW(phone::kSmsStackWindowClass, platform::FromUtf8("quillmodem " + stack),
                            [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
                                if (message == platform::kSmsSubmitted) submitted.store(true);
                                return 0;
                            });
    if (window_ == nullptr) LogError("the window " + platform::ToUtf8(phone::kSmsStackWindowClass) + " cannot be opened");
}

StackWindow::~StackWindow() { Close(); }

void StackWindow::Close() {
    if (window_ != nullptr) DestroyWindow(window_);
    // Cleared so that the destructor, which calls Close again, does not destroy the window twice.
    window_ = nullptr;
}

}  // namespace modem
