// Every window of the organizer fits the screen it opens on: the tour of
// the screenshots opens each window, menu and message box, and each must lie
// inside the screen's available geometry with its push buttons whole, in
// view and not scrolled away. Run on a phone's 360x720 screen and on a
// 1280x1024 desktop at 200% (ctest sets QUILL_XVFB_SCREEN and
// QT_SCALE_FACTOR before the program starts), and at 100% on that desktop.
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest>

#include "organizer/ui/tests/screenshots/ScreenshotTour.h"

namespace {

QString Text(const QRect& rect) {
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

// Whether `widget` lies in the scrolling content of a dialog, where it may
// be scrolled out of view.
bool InScrollingContent(const QWidget& widget) {
    for (const QWidget* up = widget.parentWidget(); up != nullptr && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<const QScrollArea*>(up) != nullptr) return true;
    }
    return false;
}

// What is wrong with `window` on its screen ("" when it fits).
QStringList Faults(QWidget& window, const QString& name) {
    QStringList faults;
    const QRect available = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (!available.contains(frame)) {
        faults << name + ": window " + Text(frame) + " is not inside the screen's " + Text(available);
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&window) || InScrollingContent(*button)) continue;
        const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QString what = name + ": button \"" + button->text() + "\" " + Text(global);
        if (!available.contains(global)) faults << what + " is not inside the screen's " + Text(available);
        if (button->visibleRegion().boundingRect() != button->rect()) faults << what + " is cut off";
        if (button->width() < button->minimumSizeHint().width()) faults << what + " is narrower than its text";
    }
    return faults;
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void everyWindowAndItsButtonsLieInsideTheScreen() {
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        ScreenshotTaker taker{QDir(directory.path())};
        QStringList faults;
        QStringList inspected;
        taker.SetInspector([&](QWidget& window, const QString& name) {
            // The sheet of menu pictures is the developers' page, not a window
            // of the program.
            if (name == QStringLiteral("pictures")) return;
            inspected << name;
            faults << Faults(window, name);
        });
        QVERIFY(TakeEveryScreenshot(taker));
        qInfo("screen %s, scale %s: %d windows", qPrintable(Text(QGuiApplication::primaryScreen()->geometry())),
              qgetenv("QT_SCALE_FACTOR").constData(), int(inspected.size()));
        for (const char* window : {"main-start", "settings", "rule-organizer", "rule-criteria", "rule-action-reply",
                                   "profile-organizer", "selection-hide", "export-folders", "box-restore-normal-question",
                                   "about"}) {
            QVERIFY2(inspected.contains(QLatin1String(window)), window);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

QTEST_MAIN(WindowFitTest)
#include "WindowFitTest.moc"
