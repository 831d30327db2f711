/*
 * Runs the work on a std::thread while the calling thread waits in a local event loop. The worker
 * does not touch the dialog itself: progress reports and the final quit are queued to the GUI
 * thread. An exception is kept in `failure` and rethrown after the join.
 */
#include "organizer/ui/ProgressWork.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <exception>
#include <thread>

#include "organizer/ui/BusyWork.h"

namespace {

// A progress dialog the user cannot close before the work has ended.
class ProgressIndicator : public QProgressDialog {
public:
    // The range 0 to 0 makes the bar a plain busy indicator until the first report sets a total.
    ProgressIndicator(const QString& label, QWidget* owner) : QProgressDialog(label, QString(), 0, 0, owner) {
        setWindowTitle(QStringLiteral("Quillmoor"));
        setWindowModality(Qt::ApplicationModal);
        setCancelButton(nullptr);
        setMinimumDuration(0);
        setAutoClose(false);
        setAutoReset(false);
        setObjectName(QStringLiteral("progressIndicator"));
    }
    void Finish() {
        finished_ = true;
        hide();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (!finished_) event->ignore();
    }
    // Escape arrives here without a closeEvent, so both ways out need the check.
    void reject() override {
        if (finished_) QProgressDialog::reject();
    }

private:
    bool finished_ = false;
};

}  // namespace

void RunWithProgress(QWidget* owner, const QString& label, const std::function<void(const ReportProgress&)>& work) {
    QEventLoop waiting;
    std::exception_ptr failure;
    ProgressIndicator indicator(label, owner);
    indicator.hide();
    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, &indicator, [&indicator] { indicator.show(); });
    showLater.start(BUSY_INDICATOR_DELAY_MS);
    ReportProgress report = [&indicator](unsigned done, unsigned total) {
        QMetaObject::invokeMethod(
            &indicator,
            [&indicator, done, total] {
                indicator.setMaximum(static_cast<int>(total));
                indicator.setValue(static_cast<int>(done));
            },
            Qt::QueuedConnection);
    };
    std::thread worker([&] {
        try {
            work(report);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so that a quit sent before exec() has started still takes effect; a direct call
        // would be lost and the loop would wait forever.
        QMetaObject::invokeMethod(&waiting, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
    });
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    // The join makes `failure` readable here and ends the thread's use of the locals it captured.
    worker.join();
    showLater.stop();
    indicator.Finish();
    if (failure) std::rethrow_exception(failure);
}
