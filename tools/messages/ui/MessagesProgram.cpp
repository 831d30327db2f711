#include "tools/messages/ui/MessagesProgram.h"

#include <poll.h>

#include <QTimer>
#include <cstdio>

#include "tools/messages/ComposeRequest.h"
#include "tools/messages/MessagesState.h"

MessagesProgram::MessagesProgram(MessagesWindow::Prompts prompts) : prompts_(std::move(prompts)) {}

MessagesProgram::~MessagesProgram() {
    // The platform window goes first, so that no message reaches a window
    // that is being taken down; the watch before the session it uses.
    closing_ = true;
    bridge_.reset();
    watch_.reset();
    window_.reset();
    session_.reset();
}

MessagesProgram::Start MessagesProgram::Begin(int showState, const std::optional<std::u16string>& composeTo) {
    // A start in the background (the organizer's restart) brings nothing to
    // the front; a user's start, or one that asks for a compose window, does.
    auto giveWay = [&](HWND other) {
        if (composeTo && !messages::LeaveComposeRequest(*composeTo)) {
            std::fputs("quilltmail: the number cannot be handed to the running Messages\n", stderr);
        }
        if (showState != SW_HIDE || composeTo) SetForegroundWindow(other);
        return Start::OtherRunning;
    };
    if (HWND other = FindWindowW(kMessagingWindowClass, nullptr)) return giveWay(other);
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
        closing_ = true;
        bridge_.reset();
        return giveWay(first);
    }
    window_ = std::make_unique<MessagesWindow>(*session_, prompts_);
    watch_ = std::make_unique<messages::StoreWatch>(
        session_->Get(), [this](const messages::StoreChange& change) { window_->OnStoreChange(change); });
    messages::MessagesState previous = messages::ReadMessagesState();
    window_->Restore(previous);
    if (composeTo) {
        OpenComposeTo(*composeTo);
    } else if (messages::ShowsWindowAtStart(showState, previous)) {
        window_->show();
    }
    // The state is kept once this start has opened what it restores and
    // decided its visibility: restoring opens the folder before the message,
    // and a state kept in between (without the message, hidden) would be all
    // that is left of it if this instance were ended there.
    KeepState();
    connect(window_.get(), &MessagesWindow::stateChanged, this, &MessagesProgram::KeepState);
    return Start::Running;
}

void MessagesProgram::KeepState() {
    if (window_) messages::WriteMessagesState(window_->State());
}

LRESULT MessagesProgram::Procedure(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_DESTROY:
            if (!closing_) RequestEnd(EndRequest::Restart);
            return 0;
        case WM_CLOSE:
            // Closed by a program of the device (the way the phone's other
            // background programs are ended): it ends for good, keeping
            // where it was for its next start.
            if (!closing_) RequestEnd(EndRequest::ForGood);
            return 0;
        case WM_ACTIVATE:
            if (!window_) return 0;
            if (std::optional<std::u16string> number = messages::TakeComposeRequest()) {
                OpenComposeTo(*number);
            } else {
                ToTheFront();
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

void MessagesProgram::RequestEnd(EndRequest how) {
    // Decided as the message is served, not when Qt gets to it: a close
    // that comes while the end of a restart waits in Qt's queue still makes
    // it the last instance.
    bool first = requested_ == EndRequest::None;
    if (first || how == EndRequest::ForGood) requested_ = how;
    if (!first) return;
    // Served between two Qt events: the end happens in Qt's loop.
    QTimer::singleShot(0, this, [this] {
        if (window_) window_->KeepDraft();
        KeepState();
        emit endRequested();
    });
}

void MessagesProgram::StopServing() {
    if (!bridge_) return;
    // What was delivered before this point is pending on the loop's
    // descriptor; each pump serves a round of it (a new connection, then its
    // message), so it is pumped until nothing is left, within a bound
    // against a sender that never stops.
    pollfd pending{MessageLoopDescriptor(), POLLIN, 0};
    for (int round = 0; round < 100 && ::poll(&pending, 1, 0) > 0; ++round) PumpMessages(0);
    closing_ = true;
    bridge_.reset();
}

void MessagesProgram::ToTheFront() {
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->ActivateWhenShown();
}

void MessagesProgram::OpenComposeTo(const std::u16string& number) {
    ToTheFront();
    messages::Draft draft;
    draft.to = number;
    window_->OpenCompose(std::move(draft));
}
