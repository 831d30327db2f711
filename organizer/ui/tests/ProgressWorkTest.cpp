// Long work with a progress bar: the bar appears while the work runs and
// shows how far it is, and a failure of the work reaches the caller.
#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QTest>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "organizer/ui/BusyWork.h"

class ProgressWorkTest : public QObject {
    Q_OBJECT

private slots:
    void theBarShowsHowFarTheWorkIs() {
        QWidget owner;
        owner.show();
        std::atomic<bool> seen{false};
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* indicator = owner.findChild<QDialog*>(QStringLiteral("busyIndicator"));
            auto* bar = indicator != nullptr ? indicator->findChild<QProgressBar*>() : nullptr;
            if (bar != nullptr && indicator->isVisible() && bar->maximum() == 4000 && bar->value() == 1000) seen = true;
        });
        watch.start(10);
        bool gaveUp = false;
        RunWithProgress(&owner, QStringLiteral("Working..."), [&](const ReportProgress& report) {
            report(1000, 4000);
            // The work goes on until the bar has shown its state.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!seen && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            gaveUp = !seen;
            report(4000, 4000);
        });
        QVERIFY(!gaveUp);
        QVERIFY(owner.findChild<QDialog*>(QStringLiteral("busyIndicator")) == nullptr);
    }

    void aFailureOfTheWorkReachesTheCaller() {
        QWidget owner;
        bool caught = false;
        try {
            RunWithProgress(&owner, QStringLiteral("Working..."),
                            [](const ReportProgress&) { throw std::runtime_error("failed"); });
        } catch (const std::runtime_error& error) {
            caught = std::string(error.what()) == "failed";
        }
        QVERIFY(caught);
    }
};

QTEST_MAIN(ProgressWorkTest)
#include "ProgressWorkTest.moc"
