// The messaging application as one object: the session, the platform window
// "Inbox.MainWnd" that the device finds it by, the Messages window, the
// store watch that keeps the window live, and the state kept for the next
// start.
//
// One instance runs per device: a start that finds the platform window of
// another brings that one's window to the front (a start in the background
// leaves it where it is) and ends. WM_DESTROY (the organizer's restart after
// a change of rule clients) ends the program after keeping the open folder
// and message and any draft being written; the program then starts its
// successor (Succession.h), which opens where this one was. WM_CLOSE, sent
// by a program of the device, ends it for good in the same way, without a
// successor, even when it comes while a restart is under way.
#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "tools/messages/StoreWatch.h"
#include "tools/messages/ui/MessagesWindow.h"
#include "tools/messages/ui/MessagingWindowBridge.h"

class MessagesProgram : public QObject {
    Q_OBJECT
public:
    explicit MessagesProgram(MessagesWindow::Prompts prompts = MessagesWindow::StandardPrompts());
    ~MessagesProgram() override;

    enum class Start {
        Running,       // this is the device's messaging application now
        OtherRunning,  // another one runs; it was brought to the front
        Failed,        // no session or no platform window (reported on stderr)
    };
    // Starts with the show state the program was started with
    // (StartupShowState): a start in the background stays hidden unless the
    // window was shown before the last end. With `composeTo`, a compose
    // window to that number opens, in this instance (shown) or, when
    // another runs, in that one (ComposeRequest.h).
    Start Begin(int showState, const std::optional<std::u16string>& composeTo = std::nullopt);

    MessagesWindow* Window() const { return window_.get(); }

    // How the device asked the program to end: not at all (the user's Quit
    // is the program's own end), with a successor (WM_DESTROY), or for good
    // (WM_CLOSE, which wins over a WM_DESTROY before or after it).
    enum class EndRequest { None, Restart, ForGood };
    EndRequest Requested() const { return requested_; }

    // Called once Qt's loop has ended, before the successor is decided: the
    // messages that reached the platform window while the loop was ending
    // are served (a close among them still ends the program for good), then
    // the window is taken down, so that later ones find no window.
    void StopServing();
    // Keeps the state for the next start (also done at each change of the
    // open folder or message, and at the end).
    void KeepState();

signals:
    // The device asked the program to end (Requested() says how), once,
    // after the state and any draft have been kept. Never emitted for the
    // program's own end (Quit, its destruction).
    void endRequested();

private:
    LRESULT Procedure(UINT message, WPARAM wParam);
    void RequestEnd(EndRequest how);
    void ToTheFront();
    void OpenComposeTo(const std::u16string& number);

    std::unique_ptr<phone::PhoneSession> session_;
    std::unique_ptr<MessagesWindow> window_;
    std::unique_ptr<messages::StoreWatch> watch_;
    std::unique_ptr<MessagingWindowBridge> bridge_;
    MessagesWindow::Prompts prompts_;
    // The platform window is being taken down by this program itself, whose
    // own WM_DESTROY is no request to end.
    bool closing_ = false;
    EndRequest requested_ = EndRequest::None;
};
