// Long work off the GUI thread: the window keeps serving events, the busy
// indicator comes after half a second and cannot be dismissed, failures come
// back to the caller; and the fatal-error box, from either thread.
#include <QApplication>
#include <QMessageBox>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <thread>

#include "organizer/ui/BusyWork.h"
#include "organizer/ui/FatalErrorBox.h"
#include "foundation/FatalError.h"
#include "organizer/SelectionTree.h"
#include "organizer/xTreeSelect.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"
#include "platform/base/FailureInjection.h"
#include "testsupport/TestDevice.h"

using quilltest::ModalCatcher;

// The cases share no fixture: each makes its own owner widget and hands RunBusy work that refers
// to the case's locals. That is sound because RunBusy comes back after the work has ended, so the
// results can be read on the next line.
class BusyWorkTest : public QObject {
    Q_OBJECT

private slots:
    void shortWorkShowsNoIndicator() {
        QWidget owner;
        owner.show();
        bool ran = false;
        // `ran` is a plain bool although the work writes it on another thread; it is read after
        // RunBusy has returned, when the work is over.
        RunBusy(&owner, "short", [&] { ran = true; });
        QVERIFY(ran);
        QVERIFY(!IsBusy());
        // Either no indicator was made or it was made and stayed hidden; both count as not shown.
        QVERIFY(owner.findChild<QDialog*>() == nullptr || !owner.findChild<QDialog*>()->isVisible());
    }

    void longWorkKeepsTheLoopRunningBehindAnIndicatorThatStays() {
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        // Atomic because the probe sets it on the GUI thread while the work polls it on its own.
        // Were the work run on the GUI thread, the probe would never fire and this case would
        // hang.
        std::atomic<bool> release{false};
        bool indicatorSeen = false;
        bool survivedEscape = false;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            auto* indicator = owner.findChild<QDialog*>(QStringLiteral("busyIndicator"));
            if (indicator == nullptr || !indicator->isVisible() || indicatorSeen) return;
            // Set before the key is sent, so that a later tick of the probe does not act a second
            // time.
            indicatorSeen = true;
            QTest::keyClick(indicator, Qt::Key_Escape);
            indicator->close();
            // Read after both ways of dismissing it and before the work is released; once the work
            // may end, the indicator may rightly vanish.
            survivedEscape = indicator->isVisible();
            release = true;
        });
        probe.start(50);
        QElapsedTimer elapsed;
        elapsed.start();
        RunBusy(&owner, "long", [&] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        QVERIFY(indicatorSeen);
        // The work is released from a visible indicator, so the call cannot have been shorter than
        // the indicator's delay.
        QVERIFY(elapsed.elapsed() >= BUSY_INDICATOR_DELAY_MS);
        QVERIFY(survivedEscape);
        // At one tick per 20 ms, half a second gives about 25; asking for 10 leaves room for a
        // slow machine, while a blocked loop would give next to none.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        // findChild also finds hidden children, so the indicator must be destroyed by now, not
        // just hidden.
        QVERIFY(owner.findChild<QDialog*>(QStringLiteral("busyIndicator")) == nullptr);
    }

    void aFailureOfTheWorkReachesTheCaller() {
        QWidget owner;
        bool caught = false;
        try {
            // An exception leaving a bare thread would end the process; it has to be carried over
            // and thrown again from RunBusy, with its type and text kept.
            RunBusy(&owner, "failing", [] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error& error) {
            caught = std::string(error.what()) == "boom";
        }
        QVERIFY(caught);
        QVERIFY(!IsBusy());
    }

    // The work fails at once, long before the indicator's delay: the box
    // must stay the one modal window the user can reach for as long as it is
    // open, the indicator's delay passing meanwhile.
    void aFatalErrorBeforeTheIndicatorShowsStaysOnTopAndReachable() {
        quilltest::ScopedDevice device;
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        SetFatalErrorBoxOwner(&owner);
        // Throwing after the box has closed ends the work, and RunBusy passes the exception on,
        // which sets `ended` below.
        FatalErrorHandler previous = SetFatalErrorHandler([](std::u16string_view text, std::u16string_view place) {
            ShowFatalErrorBox(text, place);
            throw std::runtime_error("ended");
        });
        platform::FailCall("MAPILogonEx");
        QElapsedTimer sinceStart;
        qint64 boxOpenFor = 0;
        // The starting values are the failing ones: if the catcher never ran, the checks at the
        // end would not pass by accident.
        bool indicatorShown = true;
        QString topModal = QStringLiteral("none");
        QString text;
        ModalCatcher catcher([&](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (box == nullptr || box->objectName() != QStringLiteral("fatalErrorBox")) return false;
            text = box->text();
            QElapsedTimer open;
            open.start();
            // QVERIFY returns without a value, which a lambda returning bool does not allow, hence
            // the inner lambda. qWaitFor keeps handling events, so the indicator's delay really
            // runs out while the box is open.
            [&] { QVERIFY(QTest::qWaitFor([&] { return sinceStart.elapsed() > BUSY_INDICATOR_DELAY_MS + 200; })); }();
            boxOpenFor = open.elapsed();
            auto* indicator = owner.findChild<QDialog*>(QStringLiteral("busyIndicator"));
            indicatorShown = indicator != nullptr && indicator->isVisible();
            if (QWidget* modal = QApplication::activeModalWidget()) topModal = modal->objectName();
            box->accept();
            return true;
        });
        sinceStart.start();
        bool ended = false;
        try {
            RunBusy(&owner, "Working...", [] {
                SelectionTree tree;
                xTreeSelect(tree, 1, u"Hide").GetStores();
            });
        } catch (const std::runtime_error&) {
            ended = true;
        }
        // The handler, the owner and the injected failure outlast this case, so they are put back
        // before the first check, which would leave the function if it failed.
        SetFatalErrorHandler(previous);
        SetFatalErrorBoxOwner(nullptr);
        platform::ClearFailures();
        QVERIFY(ended);
        QVERIFY(catcher.Caught());
        QCOMPARE(text, QStringLiteral("MAPILogonEx failed."));
        // The race happened: the box was open when the indicator was due.
        QVERIFY2(boxOpenFor > 0 && sinceStart.elapsed() > BUSY_INDICATOR_DELAY_MS, qPrintable(QString::number(boxOpenFor)));
        QVERIFY(!indicatorShown);
        QCOMPARE(topModal, QStringLiteral("fatalErrorBox"));
    }

    void theFatalErrorBoxNamesThePlaceFromEitherThread() {
        QWidget owner;
        SetFatalErrorBoxOwner(&owner);
        for (bool fromWorker : {false, true}) {
            QString caption, text;
            QWidget* parent = nullptr;
            // Made anew for each pass and before the box opens, since the box is modal. The parent
            // is read here, while the box still exists.
            auto catcher = std::make_unique<ModalCatcher>([&](QDialog& dialog) {
                auto* box = qobject_cast<QMessageBox*>(&dialog);
                if (box == nullptr) return false;
                caption = box->windowTitle();
                text = box->text();
                parent = box->parentWidget();
                box->accept();
                return true;
            });
            if (fromWorker) {
                // Widgets belong to the GUI thread, so a call from the work must have its box
                // opened there and wait for the answer.
                RunBusy(&owner, "failing", [] { ShowFatalErrorBox(u"OpenEntry failed.", u"xStore::OpenFolder"); });
            } else {
                ShowFatalErrorBox(u"OpenEntry failed.", u"xStore::OpenFolder");
            }
            QVERIFY(catcher->Caught());
            QCOMPARE(caption, QStringLiteral("xStore::OpenFolder"));
            QCOMPARE(text, QStringLiteral("OpenEntry failed."));
            QCOMPARE(parent, &owner);
        }
        SetFatalErrorBoxOwner(nullptr);
    }
};

QTEST_MAIN(BusyWorkTest)
#include "BusyWorkTest.moc"
