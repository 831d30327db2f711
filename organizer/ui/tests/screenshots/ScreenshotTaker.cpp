/*
 * Puts windows on the screen, lets an inspector look at them and grabs them into PNG files; a
 * failed step is reported on stderr and the run goes on, so the count covers just the files that
 * were written.
 */
#include "organizer/ui/tests/screenshots/ScreenshotTaker.h"

#include <QApplication>
#include <QTest>
#include <cstdio>

#include "organizer/ui/tests/support/OrganizerTestDevice.h"

void ScreenshotTaker::Take(QWidget& widget, const QString& name) {
    QWidget& window = *widget.window();
    if (!window.isVisible()) window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "screenshots: %s not exposed\n", qPrintable(name));
    QTest::qWait(50);
    if (inspector_) inspector_(window, name);
    QString file = directory_.filePath(name + QStringLiteral(".png"));
    // Grabs the widget passed in, which may be a part of the window that was shown and inspected.
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
        return;
    }
    ++count_;
}

void ScreenshotTaker::TakeModal(const QString& name, const std::function<void()>& open,
                                const std::function<bool(QDialog&)>& accept,
                                const std::function<void(QDialog&)>& close) {
    // Must exist before open(), which blocks in the dialog until this handler closes it.
    quilltest::ModalCatcher catcher([&](QDialog& dialog) {
        if (accept && !accept(dialog)) return false;
        Take(dialog, name);
        if (close) {
            close(dialog);
        } else {
            dialog.reject();
        }
        return true;
    });
    open();
    if (!catcher.Caught()) std::fprintf(stderr, "screenshots: no dialog for %s\n", qPrintable(name));
}
