/*
 * Ties the platform window's messages to Qt's event loop: the descriptor turning readable
 * activates the notifier, which has the pending messages pumped.
 */
#include "organizer/ui/PlatformWindowBridge.h"

namespace {

// The window class of the organizer's main window on the device.
constexpr char16_t kWindowClass[] = u"QuillmoorOrganizer";

}  // namespace

PlatformWindowBridge::PlatformWindowBridge(std::u16string_view title, WNDPROC procedure, QObject* parent)
    : QObject(parent) {
    window_ = CreateWindowW(kWindowClass, title, std::move(procedure));
    notifier_ = std::make_unique<QSocketNotifier>(MessageLoopDescriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PlatformWindowBridge::ServePending);
}

PlatformWindowBridge::~PlatformWindowBridge() {
    // The notifier goes first, so it cannot call ServePending while the window is being destroyed.
    notifier_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
}

void PlatformWindowBridge::ServePending() { PumpMessages(0); }
