#include "tools/messages/ui/MessagesProgram.h"

#include <QTimer>
#include <cstdio>

#include "tools/messages/MessagesState.h"

MessagesProgram::MessagesProgram(MessagesWindow::Prompts prompts) : prompts_(std::move(prompts)) {}

MessagesProgram::~MessagesProgram() {
    // The platform window goes first, so that no message reaches a window
    // that is being taken down; the watch before the session it uses.
    bridge_.reset();
    watch_.reset();
    window_.reset();
    session_.reset();
}

MessagesProgram::Start MessagesProgram::Begin(int showState) {
    if (HWND other = FindWindowW(kMessagingWindowClass, nullptr)) {
        SetForegroundWindow(other);
        return Start::OtherRunning;
    }
    session_ = std::make_unique<phone::PhoneSession>();
    if (!session_->Valid()) return Start::Failed;
    bridge_ = std::make_unique<MessagingWindowBridge>(
        [this](HWND, UINT message, WPARAM wParam, LPARAM) { return Procedure(message, wParam); });
    if (bridge_->Window() == nullptr) {
        std::fputs("quilltmail: the window Inbox.MainWnd cannot be created\n", stderr);
        return Start::Failed;
    }
    // Two starts at once: the one whose window came second gives way.
    if (HWND first = FindWindowW(kMessagingWindowClass, nullptr); first != nullptr && first != bridge_->Window()) {
        bridge_.reset();
        SetForegroundWindow(first);
        return Start::OtherRunning;
    }
    window_ = std::make_unique<MessagesWindow>(*session_, prompts_);
    connect(window_.get(), &MessagesWindow::stateChanged, this, &MessagesProgram::KeepState);
    watch_ = std::make_unique<messages::StoreWatch>(
        session_->Get(), [this](const messages::StoreChange& change) { window_->OnStoreChange(change); });
    messages::MessagesState previous = messages::ReadMessagesState();
    window_->Restore(previous);
    // Restoring writes the state it opened; the window's visibility is the
    // previous one's until this start decides.
    if (messages::ShowsWindowAtStart(showState, previous)) window_->show();
    return Start::Running;
}

void MessagesProgram::KeepState() {
    if (window_) messages::WriteMessagesState(window_->State());
}

LRESULT MessagesProgram::Procedure(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_DESTROY:
            // Served between two Qt events: the end happens in Qt's loop.
            QTimer::singleShot(0, this, [this] {
                if (window_) window_->KeepDraft();
                KeepState();
                emit endRequested();
            });
            return 0;
        case WM_ACTIVATE:
            if (window_) {
                window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
                window_->show();
                window_->raise();
                window_->ActivateWhenShown();
            }
            return 0;
        case WM_SHOWWINDOW: {
            bool wasVisible = window_ && window_->isVisible();
            if (window_) window_->setVisible(wParam != 0);
            return wasVisible ? 1 : 0;
        }
        default: return 0;
    }
}
