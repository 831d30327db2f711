// quilltmail: Messages, the phone's messaging application, installed on the
// device as \Windows\tmail.exe. Its platform window "Inbox.MainWnd" is how
// the device finds it: a second start brings the first to the front, and
// the organizer's restart after a change of rule clients ends it with
// WM_DESTROY, upon which it starts its successor, which opens where it was.
// Quit, or WM_CLOSE from another program of the device, ends it for good.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/ProgramVersion.h"
#include "platform/shell/Shell.h"
#include "tools/messages/StartOptions.h"
#include "tools/messages/Succession.h"
#include "tools/messages/ui/FirstPaintNotice.h"
#include "tools/messages/ui/MessagesProgram.h"

int main(int argc, char** argv) {
    // Answered before Qt starts: --version needs no display.
    if (AnswerVersion(argc, argv, "quilltmail")) return 0;
    std::string error;
    std::optional<messages::StartOptions> options =
        messages::ParseStartOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "quilltmail: %s\nusage: quilltmail [--compose NUMBER]\n", error.c_str());
        return 2;
    }
    int showState = StartupShowState();
    if (options->restartAfter) {
        // A restart runs in the background, as the device's own restart
        // does: visible only if the window was. Bounded, so that an instance
        // that hangs in its end leaves this one to give way to it.
        showState = SW_HIDE;
        if (!messages::WaitForPredecessorEnd(*options->restartAfter, std::chrono::seconds(5))) {
            std::fprintf(stderr, "quilltmail: process %d has not ended\n", static_cast<int>(*options->restartAfter));
        }
    }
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
    switch (program.Begin(showState, options->composeTo)) {
        case MessagesProgram::Start::OtherRunning: return 0;
        case MessagesProgram::Start::Failed: return 1;
        case MessagesProgram::Start::Running: break;
    }
    NotifyFirstListPaint(*program.Window()->ListView());
    QObject::connect(&program, &MessagesProgram::endRequested, &application, [] { QApplication::exit(0); });
    // Hidden, the application runs on (the window comes back with a start or
    // from the device); it ends with WM_DESTROY, WM_CLOSE or Quit.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&application, &QApplication::aboutToQuit, &program, &MessagesProgram::KeepState);
    int exitCode = QApplication::exec();
    // The successor comes up once this process has ended; it is started
    // only after the last message to this one was served, so that a close
    // that came during the end of a restart leaves none.
    program.StopServing();
    if (program.Requested() == MessagesProgram::EndRequest::Restart) messages::StartSuccessor();
    return exitCode;
}
