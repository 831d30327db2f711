// quilltmail: Messages, the phone's messaging application, installed on the
// device as \Windows\tmail.exe. Its platform window "Inbox.MainWnd" is how
// the device finds it: a second start brings the first to the front, and
// the organizer's restart after a change of rule clients ends it with
// WM_DESTROY; the next start opens where it was.
#include <QApplication>
#include <cstdlib>

#include "platform/base/ProgramVersion.h"
#include "platform/shell/Shell.h"
#include "tools/messages/ui/FirstPaintNotice.h"
#include "tools/messages/ui/MessagesProgram.h"

int main(int argc, char** argv) {
    // Answered before Qt starts: --version needs no display.
    if (AnswerVersion(argc, argv, "quilltmail")) return 0;
    int showState = StartupShowState();
    // A device without a desktop (a server, a session started before the
    // display) still has its messaging application: the other programs
    // rely on its window, and the store watch and the drafts work all the
    // same. Its window is then drawn off the screen.
    auto unset = [](const char* name) { return std::getenv(name) == nullptr || *std::getenv(name) == '\0'; };
    if (unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoor Messages"));
    QApplication::setDesktopFileName(QStringLiteral("org.quillmoor.Messages"));
    MessagesProgram program;
    switch (program.Begin(showState)) {
        case MessagesProgram::Start::OtherRunning: return 0;
        case MessagesProgram::Start::Failed: return 1;
        case MessagesProgram::Start::Running: break;
    }
    NotifyFirstListPaint(*program.Window()->ListView());
    QObject::connect(&program, &MessagesProgram::endRequested, &application, [] { QApplication::exit(0); });
    // Hidden, the application runs on (the window comes back with a start or
    // from the device); it ends with WM_DESTROY or Quit.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&application, &QApplication::aboutToQuit, &program, &MessagesProgram::KeepState);
    return QApplication::exec();
}
