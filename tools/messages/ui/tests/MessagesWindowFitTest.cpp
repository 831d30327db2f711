// Every window of Messages fits the screen it opens on: the tour of the
// screenshots opens each one, and each must lie inside the screen's
// available geometry with its buttons whole and every action of its tool
// bar and menu bar in view (none pushed behind an overflow button). Run on
// a phone's 360x720 screen and on a 1280x1024 desktop at 200% (ctest sets
// QUILL_XVFB_SCREEN and QT_SCALE_FACTOR before the program starts), and at
// 100% on that desktop, where the panes stand side by side.
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "tools/messages/ui/MessagesWindow.h"
#include "tools/messages/ui/tests/screenshots/MessagesTour.h"

namespace {

QString Text(const QRect& rect) {
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

// The overflow buttons that Qt shows when a tool bar or menu bar is too
// narrow for its entries.
bool HidesEntries(const QWidget& bar) {
    for (const QToolButton* button : bar.findChildren<QToolButton*>()) {
        const QString name = button->objectName();
        if ((name == QLatin1String("qt_toolbar_ext_button") || name == QLatin1String("qt_menubar_ext_button")) &&
            button->isVisible()) {
            return true;
        }
    }
    return false;
}

// What is wrong with `window` on its screen (empty when it fits).
QStringList Faults(QWidget& window, const QString& name) {
    QStringList faults;
    const QRect available = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (!available.contains(frame)) {
        faults << name + ": window " + Text(frame) + " is not inside the screen's " + Text(available);
    }
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(&window)) continue;
        const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QString what = name + ": button \"" + button->text() + "\" " + Text(global);
        if (!available.contains(global)) faults << what + " is not inside the screen's " + Text(available);
        if (button->visibleRegion().boundingRect() != button->rect()) faults << what + " is cut off";
        if (button->width() < button->minimumSizeHint().width()) faults << what + " is narrower than its text";
    }
    for (QToolBar* bar : window.findChildren<QToolBar*>()) {
        if (bar->isVisibleTo(&window) && HidesEntries(*bar)) faults << name + ": the tool bar hides actions";
    }
    for (QMenuBar* bar : window.findChildren<QMenuBar*>()) {
        if (bar->isVisibleTo(&window) && HidesEntries(*bar)) faults << name + ": the menu bar hides menus";
    }
    return faults;
}

}  // namespace

class MessagesWindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void everyWindowLiesInsideTheScreen() {
        QStringList faults;
        QStringList visited;
        bool sideBySide = false;
        QVERIFY(TakeMessagesTour([&](QWidget& window, const QString& name) {
            visited << name;
            faults << Faults(window, name);
            if (auto* messages = qobject_cast<MessagesWindow*>(&window)) sideBySide = messages->Layout().SideBySide();
        }));
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        qInfo("screen %dx%d (scale %s), panes %s", screen.width(), screen.height(),
              qgetenv("QT_SCALE_FACTOR").constData(), sideBySide ? "side by side" : "one at a time");
        QCOMPARE(visited, QStringList({"messages-list", "messages-folders", "messages-message", "messages-compose",
                                       "messages-conversation"}));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // Where the preferred size fits, the panes stand side by side; on a
        // screen narrower than that, one shows at a time.
        QCOMPARE(sideBySide, screen.width() >= messages::PaneLayout::kSideBySideWidth);
    }
};

QTEST_MAIN(MessagesWindowFitTest)
#include "MessagesWindowFitTest.moc"
