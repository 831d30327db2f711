// messages_screenshots DIR: Messages as a user sees it on this screen,
// rendered on a real X server into DIR as PNG files: its panes side by side
// on a desktop, one at a time on a phone's 360x720 portrait screen (and on
// a desktop at 200%), with the compose window. `./quill screenshots DIR`
// runs it once per screen and scale.
#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdio>

#include "tools/messages/ui/tests/screenshots/MessagesTour.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: messages_screenshots DIR\n", stderr);
        return 2;
    }
    QDir directory(QString::fromLocal8Bit(argv[1]));
    if (!directory.mkpath(QStringLiteral("."))) return 1;
    int saved = 0;
    bool toured = TakeMessagesTour([&](QWidget& window, const QString& name) {
        QString file = directory.filePath(name + QStringLiteral(".png"));
        if (window.grab().save(file)) {
            ++saved;
        } else {
            std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
        }
    });
    std::printf("%d screenshots in %s\n", saved, argv[1]);
    return toured ? 0 : 1;
}
