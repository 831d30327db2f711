// The organizer's window on the device: the platform window titled
// "Quillmoor" by which the other programs (a second start of the organizer,
// tests, scripts) reach the main window, served from Qt's own event loop.
//
// The platform's message loop hands out a descriptor that polls readable
// while a message waits; a socket notifier watches it and serves what is
// pending, so no thread spins or polls for the window.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "platform/windows/Window.h"

class PlatformWindowBridge : public QObject {
    Q_OBJECT
public:
    // Creates the platform window with `title`; its messages go to
    // `procedure` on the GUI thread. Window() is null when the platform
    // refused the window.
    PlatformWindowBridge(std::u16string_view title, WNDPROC procedure, QObject* parent = nullptr);
    ~PlatformWindowBridge() override;

    HWND Window() const { return window_; }

private:
    void ServePending();

    HWND window_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
};
