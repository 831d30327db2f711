// The messaging application as one object: the session, the platform window
// "Inbox.MainWnd" that the device finds it by, the Messages window, the
// store watch that keeps the window live, and the state kept for the next
// start.
//
// One instance runs per device: a start that finds the platform window of
// another brings that one's window to the front and ends. WM_DESTROY (the
// organizer's restart after a change of rule clients) ends the program
// after keeping the open folder and message and any draft being written.
#pragma once

#include <QObject>
#include <memory>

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
    // window was shown before the last end.
    Start Begin(int showState);

    MessagesWindow* Window() const { return window_.get(); }
    // Keeps the state for the next start (also done at each change of the
    // open folder or message, and at the end).
    void KeepState();

signals:
    // WM_DESTROY came: the program is to end.
    void endRequested();

private:
    LRESULT Procedure(UINT message, WPARAM wParam);

    std::unique_ptr<phone::PhoneSession> session_;
    std::unique_ptr<MessagesWindow> window_;
    std::unique_ptr<messages::StoreWatch> watch_;
    std::unique_ptr<MessagingWindowBridge> bridge_;
    MessagesWindow::Prompts prompts_;
};
