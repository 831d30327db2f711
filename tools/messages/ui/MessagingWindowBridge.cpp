/*
 * Serves a platform window from Qt's event loop: each time the message loop's descriptor turns
 * readable, the notifier pumps what waits.
 */
#include "tools/messages/ui/MessagingWindowBridge.h"

MessagingWindowBridge::MessagingWindowBridge(WNDPROC procedure, QObject* parent) : QObject(parent) {
    window_ = CreateWindowW(kMessagingWindowClass, u"Messages", std::move(procedure));
    notifier_ = std::make_unique<QSocketNotifier>(MessageLoopDescriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [] { PumpMessages(0); });
}

MessagingWindowBridge::~MessagingWindowBridge() {
    // Members outlive the destructor's body, so without this reset the notifier would still be
    // watching while the window is destroyed.
    notifier_.reset();
    if (window_ != nullptr) DestroyWindow(window_);
}
