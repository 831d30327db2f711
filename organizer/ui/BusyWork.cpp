/*
 * Runs a function on a worker thread while the calling GUI thread waits in a local event loop.
 * RunBusy and SendToEngineBusy both end up in RunWithProgress, which owns the loop, the indicator
 * and its timer as locals and publishes pointers to the last two for WithdrawBusyIndicator. The
 * worker touches no widget itself: progress and the end of the work reach the GUI thread as queued
 * calls.
 */
#include "organizer/ui/BusyWork.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QTimer>
#include <exception>
#include <thread>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "organizer/ui/QtText.h"

namespace {

// Set and cleared by the thread that calls RunWithProgress, not by the worker.
bool busy = false;
// The running work's indicator and the timer that shows it, while it runs.
QDialog* runningIndicator = nullptr;
QTimer* runningShowTimer = nullptr;
bool indicatorWithdrawn = false;

// An indeterminate progress dialog the user cannot close: Escape and the
// close button are swallowed until the work ends.
class BusyIndicator : public QDialog {
public:
    BusyIndicator(const QString& label, QWidget* owner) : QDialog(owner) {
        setObjectName(QStringLiteral("busyIndicator"));
        setWindowTitle(QStringLiteral("Quillmoor"));
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(label, this));
        bar_ = new QProgressBar(this);
        bar_->setRange(0, 0);
        layout->addWidget(bar_);
    }
    void Show(unsigned done, unsigned total) {
        // A range of 0 to 0 makes the bar run to and fro; a nonzero total switches it to a share,
        // so 250 of 1000 shows 25%.
        bar_->setRange(0, static_cast<int>(total));
        bar_->setValue(static_cast<int>(done));
    }
    void Finish() {
        finished_ = true;
        hide();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (!finished_) event->ignore();
    }
    void reject() override {
        if (finished_) QDialog::reject();
    }

private:
    QProgressBar* bar_;
    bool finished_ = false;
};

}  // namespace

bool IsBusy() { return busy; }

QString EngineWaitLabel(std::u16string_view word) {
    return QStringLiteral("Waiting for the engine: ") + ToQString(word);
}

void SendToEngineBusy(QWidget* owner, std::u16string_view word) {
    // The lambda holds only a view of the word; that is enough because RunBusy returns after the
    // work has ended.
    RunBusy(owner, EngineWaitLabel(word), [word] { SendMyMessage(ENGINE_MSG_COMMAND, word); });
}

void WithdrawBusyIndicator() {
    if (!busy) return;
    // Stopping the timer cancels a pending show; the flag stays set until the next run starts, so
    // a timeout in this run shows nothing.
    indicatorWithdrawn = true;
    if (runningShowTimer != nullptr) runningShowTimer->stop();
    if (runningIndicator != nullptr) runningIndicator->hide();
}

void RunBusy(QWidget* owner, const QString& label, const std::function<void()>& work) {
    RunWithProgress(owner, label, [&work](const ReportProgress&) { work(); });
}

void RunWithProgress(QWidget* owner, const QString& label, const std::function<void(const ReportProgress&)>& work) {
    busy = true;
    QEventLoop waiting;
    std::exception_ptr failure;
    BusyIndicator indicator(label, owner);
    indicator.hide();
    QTimer showLater;
    showLater.setSingleShot(true);
    showLater.setTimerType(Qt::PreciseTimer);
    QObject::connect(&showLater, &QTimer::timeout, &indicator, [&indicator] {
        if (!indicatorWithdrawn) indicator.show();
    });
    indicatorWithdrawn = false;
    runningIndicator = &indicator;
    runningShowTimer = &showLater;
    showLater.start(BUSY_INDICATOR_DELAY_MS);
    ReportProgress report = [&indicator](unsigned done, unsigned total) {
        QMetaObject::invokeMethod(&indicator, [&indicator, done, total] { indicator.Show(done, total); },
                                  Qt::QueuedConnection);
    };
    std::thread worker([&] {
        try {
            work(report);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so a quit posted before exec has started is handled once the loop runs and is
        // not lost.
        QMetaObject::invokeMethod(&waiting, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
    });
    // Input to other windows is held back while the work runs; painting and
    // the device's window messages go on.
    waiting.exec(QEventLoop::ExcludeUserInputEvents);
    // Joining before the locals go out of scope keeps the worker's references valid and makes
    // failure readable here.
    worker.join();
    showLater.stop();
    indicator.Finish();
    runningIndicator = nullptr;
    runningShowTimer = nullptr;
    // Cleared before the rethrow, so IsBusy is already false when the caller handles the
    // exception.
    busy = false;
    if (failure) std::rethrow_exception(failure);
}
