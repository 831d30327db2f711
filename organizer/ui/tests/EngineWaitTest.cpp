// The organizer never freezes on the engine: every command word it sends
// (the "CACHE_REFRESH" of the profile choice, of the rule organizer and of a
// new output directory, the selection commands' "STACK_TURN_OFF" and
// "STACK_TURN_ON") is sent off the GUI thread, behind a busy indicator that names the word. An engine stand-in
// holds each word until the test has seen the indicator for it.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QtTest>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Settings.h"
#include "organizer/CommandIds.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/OrganizerProgram.h"
#include "organizer/ui/RuleOrganizerDialog.h"
#include "organizer/ui/SettingsDialog.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"
#include "platform/windows/Window.h"
#include "testsupport/ChildProcess.h"

using quilltest::ModalCatcher;
using quilltest::OrganizerTestDevice;

namespace {

namespace fs = std::filesystem;

// The engine stand-in runs in a process of its own, as the engine does: a
// process has one message loop, which the organizer's GUI thread pumps, so a
// stand-in window in the test process could be served on the GUI thread and
// freeze it while it holds a word.
//
// The stand-in and the test speak through files in a directory: the stand-in
// writes "holding" ("N word" for its Nth held word) and waits for
// "released-N", 20 seconds at most (a frozen GUI thread could never release
// it). The number keeps a late release from letting the next word through.
constexpr const char* kStandInArgument = "--holding-engine";

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int RunHoldingEngine(const fs::path& directory, pid_t test) {
    // The stand-in ends with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) return 1;
    unsigned held = 0;
    HWND window = CreateWindowW(ENGINE_WINDOW_CLASS, ENGINE_WINDOW_TITLE,
                                [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
                                    if (message != ENGINE_MSG_COMMAND) return 0;
                                    std::u16string word = ReadSlot(static_cast<DWORD>(wParam));
                                    ++held;
                                    {
                                        std::ofstream out(directory / "holding.new");
                                        out << held << ' ' << QString::fromStdU16String(word).toStdString();
                                    }
                                    fs::rename(directory / "holding.new", directory / "holding");
                                    fs::path released = directory / ("released-" + std::to_string(held));
                                    quilltest::WaitUntil([&] { return fs::exists(released); }, std::chrono::seconds(20),
                                                         std::chrono::milliseconds(5));
                                    fs::remove(directory / "holding");
                                    return 0;
                                });
    if (window == nullptr) return 1;
    std::ofstream(directory / "ready").close();
    return RunMessageLoop();
}

class HoldingEngine {
public:
    explicit HoldingEngine(const fs::path& program)
        : directory_(fs::temp_directory_path() / ("holding-engine-" + std::to_string(getpid()))),
          process_((fs::create_directories(directory_), program), {kStandInArgument, directory_.string(), std::to_string(getpid())}) {
        running_ = quilltest::WaitUntil([this] { return fs::exists(directory_ / "ready"); }, std::chrono::seconds(20));
    }
    ~HoldingEngine() {
        process_.Kill();
        fs::remove_all(directory_);
    }

    bool Running() const { return running_; }

    // The word whose sender waits now ("" when none, or when it was
    // released already).
    QString Holding() {
        std::string text = ReadWhole(directory_ / "holding");
        std::size_t space = text.find(' ');
        if (space == std::string::npos) return {};
        unsigned number = static_cast<unsigned>(std::stoul(text.substr(0, space)));
        if (number <= released_) return {};
        holding_ = number;
        return QString::fromStdString(text.substr(space + 1));
    }
    void Release() {
        released_ = holding_;
        std::ofstream(directory_ / ("released-" + std::to_string(holding_))).close();
    }

private:
    fs::path directory_;
    quilltest::ChildProcess process_;
    bool running_ = false;
    unsigned holding_ = 0;
    unsigned released_ = 0;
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
        QString held = engine_->Holding();
        if (held.isEmpty()) return;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != QStringLiteral("busyIndicator") || !widget->isVisible()) continue;
            QLabel* label = widget->findChild<QLabel*>();
            seen_ << held + " | " + (label ? label->text() : QString());
            engine_->Release();
            return;
        }
    }

private slots:
    // One device, engine and program for all cases: the program's end would
    // close the engine stand-in's window.
    void initTestCase() {
        device_ = std::make_unique<OrganizerTestDevice>();
        engine_ = std::make_unique<HoldingEngine>(QCoreApplication::applicationFilePath().toStdString());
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

    // A profile command for a position past the last profile (the range
    // reaches 11016, a window message may carry any of it) changes nothing.
    void aProfileCommandPastTheLastProfileIsIgnored() {
        DWORD before = CurrentProfile();
        program_->Window()->Command(IDM_PROFILE_FIRST + program_->App().Profiles().Count());
        program_->Window()->Command(IDM_PROFILE_LAST);
        QCOMPARE(seen_, QStringList{});
        QCOMPARE(CurrentProfile(), before);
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
        // A selection shown after the catcher gave up (a word held to its
        // end) is closed, so that the case fails instead of waiting for ever.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] {
            if (auto* left = qobject_cast<QDialog*>(QApplication::activeModalWidget())) left->reject();
        });
        guard.start(45000);
        program_->Window()->Command(IDM_HIDE_BYSELECTION);
        QVERIFY(selection.Caught());
        QCOMPARE(seen_, (QStringList{"STACK_TURN_OFF | Waiting for the engine: STACK_TURN_OFF",
                                     "STACK_TURN_ON | Waiting for the engine: STACK_TURN_ON"}));
        QVERIFY2(!answer->Caught(), qPrintable(text));
    }

    // The engine holds the rules of the old directory: a move asks it to
    // load the new directory's. (Last, as the move stays for the cases after.)
    void aNewOutputDirectoryReachesTheEngineBehindTheIndicator() {
        ModalCatcher settings([](QDialog& shown) {
            auto* dialog = qobject_cast<SettingsDialog*>(&shown);
            if (dialog == nullptr) return false;
            dialog->DirectoryEdit().setText(QStringLiteral("\\Moved"));
            dialog->OkButton().click();
            return true;
        });
        program_->Window()->Command(IDM_SETTINGS);
        QVERIFY(settings.Caught());
        QCOMPARE(seen_, QStringList{"CACHE_REFRESH | Waiting for the engine: CACHE_REFRESH"});
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == kStandInArgument) {
        return RunHoldingEngine(argv[2], static_cast<pid_t>(std::stol(argv[3])));
    }
    QApplication app(argc, argv);
    EngineWaitTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "EngineWaitTest.moc"
