// quillmoor: the Quillmoor organizer, the user's program. Starting it brings
// the system into service; "Exit" takes it out again.
#include <QApplication>

#include "organizer/ui/ExposureNotice.h"
#include "organizer/ui/FatalErrorBox.h"
#include "organizer/ui/OrganizerProgram.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmoor"));
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFatalErrorBox();
    OrganizerProgram program(StandardDialogs());
    if (!program.Start()) return 0;
    NotifyFirstExposure(*program.Window());
    QObject::connect(program.Window(), &MainWindow::exitRequested, &application, [] { QApplication::exit(0); });
    int exitCode = QApplication::exec();
    program.End();
    return exitCode;
}
