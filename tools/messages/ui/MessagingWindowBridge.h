// The messaging application's platform window, class "Inbox.MainWnd": the
// window by which the other programs of the device find the application (a
// second start, the organizer's restart after a change of rule clients,
// tests), served from Qt's own event loop. Its procedure gets WM_DESTROY
// (end), WM_ACTIVATE (to the front) and WM_SHOWWINDOW (show or hide).
//
// The platform's message loop hands out a descriptor that polls readable
// while a message or a loop task (the store's advise sinks) waits; a socket
// notifier watches it and serves what is pending on the GUI thread.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "platform/windows/Window.h"

// The window class that marks the device's messaging application.
inline constexpr char16_t kMessagingWindowClass[] = u"Inbox.MainWnd";

class MessagingWindowBridge : public QObject {
    Q_OBJECT
public:
    // Creates the platform window; its messages go to `procedure` on the GUI
    // thread. Window() is null when the platform refused the window.
    explicit MessagingWindowBridge(WNDPROC procedure, QObject* parent = nullptr);
    ~MessagingWindowBridge() override;

    HWND Window() const { return window_; }

private:
    HWND window_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
};
