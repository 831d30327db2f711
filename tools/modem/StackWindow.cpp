#include "tools/modem/StackWindow.h"

#include "platform/base/Utf.h"
#include "tools/device/DeviceCheck.h"
#include "tools/modem/ModemLog.h"
#include "tools/phone/SmsTransport.h"

namespace modem {

// quillctl finds the bridge by the class of the device tools, which the
// phone's own programs know under their name.
static_assert(std::u16string_view(phone::kSmsStackWindowClass) == devicetools::kSmsStackWindowClass);

StackWindow::StackWindow(const std::string& stack) {
    window_ = CreateWindowW(phone::kSmsStackWindowClass, platform::FromUtf8("quillmodem " + stack),
                            [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    if (window_ == nullptr) LogError("the window " + platform::ToUtf8(phone::kSmsStackWindowClass) + " cannot be opened");
}

StackWindow::~StackWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
}

}  // namespace modem
