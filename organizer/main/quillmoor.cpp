// quillmoor: the Quillmoor organizer, the user's program. Starting it brings
// the system into service; "Exit" takes it out again.
#include <QApplication>

#include "organizer/ui/ExposureNotice.h"
#include "organizer/ui/FatalErrorBox.h"
#include "organizer/ui/OrganizerProgram.h"
#include "platform/base/ProgramVersion.h"

int main(int argc, char** argv) {
    // Answered before Qt starts: --version needs no display.
    if (AnswerVersion(argc, argv, "quillmoor")) return 0;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoor"));
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFatalErrorBox();
    OrganizerProgram program(StandardDialogs());
    if (!program.Start()) return 0;
    NotifyFirstExposure(*program.Window());
    // --tray: started at login by the autostart entry, the rules act from the
    // start while the window waits in the tray.
    if (QCoreApplication::arguments().contains(QStringLiteral("--tray"))) program.Window()->HideToTray();
    QObject::connect(program.Window(), &MainWindow::exitRequested, &application, [] { QApplication::exit(0); });
    int exitCode = QApplication::exec();
    program.End();
    return exitCode;
}
