// The floor of the organizer's start: a bare Qt Widgets program that shows
// one window of the organizer's size and says when it is on the screen, the
// way the organizer does.
#include <QApplication>
#include <QWidget>

#include "organizer/ui/ExposureNotice.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.resize(480, 800);
    window.show();
    NotifyFirstExposure(window);
    return QApplication::exec();
}
