// The organizer never freezes on the engine: every command word it sends
// (the profile choice's and the rule organizer's "CACHE_REFRESH", the
// selection commands' "STACK_TURN_OFF" and "STACK_TURN_ON") is sent off the
// GUI thread, behind a busy indicator that names the word. An engine stand-in
// holds each word until the test has seen the indicator for it.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "organizer/CommandIds.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/OrganizerProgram.h"
#include "organizer/ui/RuleOrganizerDialog.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"
#include "platform/windows/Window.h"

using quilltest::ModalCatcher;
using quilltest::OrganizerTestDevice;

namespace {

// An engine window in the test process that keeps each command word's
// sender waiting until Release(), or 20 seconds at most (a frozen GUI
// thread could never release it).
class HoldingEngine {
public:
    HoldingEngine() {
        std::promise<bool> created;
        std::future<bool> ready = created.get_future();
        thread_ = std::thread([this, &created] {
            HWND window = CreateWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE,
                                        [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
                                            if (message == ENGINE_MSG_COMMAND) Hold(ReadSlot(static_cast<DWORD>(wParam)));
                                            return 0;
                                        });
            created.set_value(window != nullptr);
            if (window == nullptr) return;
            RunMessageLoop();
            DestroyWindow(window);
        });
        running_ = ready.get();
    }
    ~HoldingEngine() {
        Release();
        if (running_) QueueLoopTask([] { PostQuitMessage(0); });
        thread_.join();
    }

    bool Running() const { return running_; }

    // The word whose sender waits now ("" when none).
    std::u16string Holding() {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void Hold(std::u16string word) {
        std::unique_lock lock(mutex_);
        holding_ = std::move(word);
        released_ = false;
        changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
        holding_.clear();
    }

    std::thread thread_;
    bool running_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::u16string holding_;
    bool released_ = false;
};

}  // namespace

class EngineWaitTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrganizerTestDevice> device_;
    std::unique_ptr<HoldingEngine> engine_;
    std::unique_ptr<OrganizerProgram> program_;
    // Each held word with the indicator text seen while it was held.
    QStringList seen_;
    QTimer probe_;

    // While a word is held, finds the busy indicator (from the GUI thread,
    // so only while that thread runs) and releases the word.
    void Probe() {
        std::u16string held = engine_->Holding();
        if (held.empty()) return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != QStringLiteral("busyIndicator") || !widget->isVisible()) continue;
            QLabel* label = widget->findChild<QLabel*>();
            seen_ << QString::fromStdU16String(held) + " | " + (label ? label->text() : QString());
            engine_->Release();
            return;
        }
    }

private slots:
    // One device, engine and program for all cases: the program's end would
    // close the engine stand-in's window.
    void initTestCase() {
        device_ = std::make_unique<OrganizerTestDevice>();
        engine_ = std::make_unique<HoldingEngine>();
        QVERIFY(engine_->Running());
        InitialRuleFilter = u"All Rules";
        program_ = std::make_unique<OrganizerProgram>(StandardDialogs());
        QVERIFY(program_->Start());
        connect(&probe_, &QTimer::timeout, this, &EngineWaitTest::Probe);
        probe_.start(20);
    }

    void init() { seen_.clear(); }

    void cleanupTestCase() {
        probe_.stop();
        if (program_) program_->End();
        program_.reset();
        engine_.reset();
        device_.reset();
    }

    void theTrayProfileChoiceWaitsBehindTheIndicator() {
        program_->Window()->Command(IDM_PROFILE_FIRST + 2);
        QCOMPARE(seen_, QStringList{"CACHE_REFRESH | Waiting for the engine: CACHE_REFRESH"});
    }

    void theRuleOrganizersOkWaitsBehindTheIndicator() {
        RuleOrganizerDialog dialog(program_->Window(), program_->App());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.accept();
        QCOMPARE(seen_, QStringList{"CACHE_REFRESH | Waiting for the engine: CACHE_REFRESH"});
    }

    // Escape (reject) in the selection: the watch goes on again, and no
    // "0 messages hided successfully." claims a success.
    void aCancelledSelectionSwitchesTheWatchOffAndOnAndReportsNothing() {
        QString text;
        auto answer = ModalCatcher::MessageBox(nullptr, &text);
        ModalCatcher selection([](QDialog& shown) {
            if (shown.objectName() != QStringLiteral("messageSelection")) return false;
            QTest::keyClick(&shown, Qt::Key_Escape);
            return true;
        });
        program_->Window()->Command(IDM_HIDE_BYSELECTION);
        QVERIFY(selection.Caught());
        QCOMPARE(seen_, (QStringList{"STACK_TURN_OFF | Waiting for the engine: STACK_TURN_OFF",
                                     "STACK_TURN_ON | Waiting for the engine: STACK_TURN_ON"}));
        QVERIFY2(!answer->Caught(), qPrintable(text));
    }
};

QTEST_MAIN(EngineWaitTest)
#include "EngineWaitTest.moc"
