// quillmoor_screenshots DIR: renders the organizer's windows, menus and
// message boxes on a device of its own into DIR, one PNG each.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "organizer/ui/tests/screenshots/ScreenshotTour.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillmoor_screenshots DIR\n");
        return 2;
    }
    QDir directory(QString::fromLocal8Bit(argv[1]));
    directory.mkpath(QStringLiteral("."));
    ScreenshotTaker taker(directory);
    if (!TakeEveryScreenshot(taker)) return 1;
    std::printf("screenshots: %d pictures in %s\n", taker.Count(), qPrintable(directory.absolutePath()));
    return 0;
}
