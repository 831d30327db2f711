// The main window on a device of its own with the real engine and rule
// client: pages of the icon menu, engine commands and their answers, the
// restore confirmations, the tray menu, Minimize and Exit.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtTest>

#include "foundation/EngineProtocol.h"
#include "foundation/Mailbox.h"
#include "foundation/Settings.h"
#include "organizer/CommandIds.h"
#include "organizer/OrganizerState.h"
#include "organizer/MessageCommands.h"
#include "organizer/ui/OrganizerProgram.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/SettingsDialog.h"
#include "platform/device/FileSystem.h"
#include <fstream>
#include "testsupport/ChildProcess.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"
#include "service/RuleClientService.h"

using quilltest::ModalCatcher;
using quilltest::OrganizerTestDevice;

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which then shows up as a difference in the comparison.
std::string ReadHostText(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Each case runs on a fresh device with a freshly started program, made in init and taken down in
// cleanup. The helpers drive the window as a user would (Tap), by command number (AnswerOf), or
// from outside by letting a message arrive (ReceiveIsTakenOver), which shows whether the engine
// really acts on the rules.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Declared before the program, so that the program is destroyed first even without cleanup; it
    // runs on this device.
    std::unique_ptr<OrganizerTestDevice> device_;
    std::unique_ptr<OrganizerProgram> program_;

    // Asked for anew at each use, because RestartWith replaces the program and a reference kept
    // from before would dangle.
    MainWindow& Window() { return *program_->Window(); }

    // The model holds the rows of the page now shown, so this is the current page from top to
    // bottom.
    QStringList ShownCaptions() {
        QStringList captions;
        IconMenuModel& model = Window().MenuModel();
        for (int row = 0; row < model.rowCount(); ++row) captions << model.index(row).data().toString();
        return captions;
    }

    // Taps the row with `caption` as the user would.
    void Tap(const QString& caption) {
        IconMenuModel& model = Window().MenuModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row).data().toString() != caption) continue;
            QListView& view = Window().MenuView();
            QRect rect = view.visualRect(model.index(row));
            // An item view takes its mouse events on the viewport, and visualRect is in the
            // viewport's coordinates.
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
            // Leaves at once: the click may have put another page into the model, and that page
            // can have a row of the same caption ("Hide" is on two pages).
            return;
        }
        // Marks the running case as failed but returns from this helper alone; the case itself
        // goes on to its next line.
        QFAIL(qPrintable("no row " + caption));
    }

    // Runs command `id` and returns the text of the message box it shows.
    QString AnswerOf(DWORD id) {
        QString caption, text;
        // Must exist before the command is run: the box is modal, so Command does not return until
        // something has answered it.
        auto catcher = ModalCatcher::MessageBox(&caption, &text);
        Window().Command(id);
        // QVERIFY and QCOMPARE return without a value, which a function returning QString cannot
        // do. The small lambdas take that return, so after a failure the text, perhaps empty, is
        // still handed back.
        [&] { QVERIFY(catcher->Caught()); }();
        [&] { QCOMPARE(caption, QStringLiteral("Quillmoor")); }();
        return text;
    }

    // A rule line of Settings\Rules.dat: action, phone, profile bits.
    static std::string RuleLine(const std::string& action, const std::string& phone, unsigned profiles) {
        // Bit n of `profiles` stands for the profile at position n, counted from 0. With "Hide",
        // "+3620111" and 1u << 2 the line is Hide|||+3620111|AND, then twelve bars (one after AND,
        // eleven from the loop) and 4.
        std::string line = action + "|||" + phone + "|AND|";
        for (int field = 0; field < 11; ++field) line += "|";
        return line + std::to_string(profiles) + "\n";
    }

    // Whether an SMS from `from` is taken over (removed from the Inbox).
    bool ReceiveIsTakenOver(const std::string& from) {
        // The tool is a program of its own, so the message arrives from outside this process. The
        // search text must match the tool's JSON exactly, including the blank after the colon.
        quilltest::ToolResult result = device_->Run("quillphone", {"receive", "--from", from, "--text", "hi", "--json"});
        if (result.exitCode != 0) qWarning("quillphone receive: %s", result.err.c_str());
        return result.out.find("\"removed\": true") != std::string::npos;
    }

    // Restarts the program with test stand-ins for the dialogs.
    void RestartWith(OrganizerDialogs dialogs) {
        // The old program is ended first, because the assignment below builds the new one before
        // it destroys the old. The device stays, so rules and settings written before the restart
        // are what the new program loads.
        program_->End();
        program_ = std::make_unique<OrganizerProgram>(std::move(dialogs));
        QVERIFY(program_->Start());
        QVERIFY(QTest::qWaitForWindowExposed(&Window()));
    }

private slots:
    void init() {
        device_ = std::make_unique<OrganizerTestDevice>();
        // Started without any dialogs, which is what missingDialogsLeaveTheirCommandsDisabled
        // checks; cases that need dialogs call RestartWith.
        program_ = std::make_unique<OrganizerProgram>(OrganizerDialogs{});
        QVERIFY(program_->Start());
        QVERIFY(QTest::qWaitForWindowExposed(&Window()));
    }

    void cleanup() {
        // The program may be missing when init failed early. It is ended and destroyed before the
        // device goes.
        if (program_) program_->End();
        program_.reset();
        device_.reset();
    }

    void startBringsTheSystemIntoService() {
        // The engine comes up on its own time, so it is polled for; the rule client's registration
        // is part of Start and is checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(OrganizerTestDevice::EngineRuns(), 10000);
        QVERIFY(RuleClientRegistered());
        QCOMPARE(Window().windowTitle(), QStringLiteral("Quillmoor"));
    }

    void pagesAndBack() {
        // Watches the model for the whole case and reports a failure if a change of page breaks
        // the rules of item models, such as a wrong row count or missing signals.
        QAbstractItemModelTester tester(&Window().MenuModel());
        QCOMPARE(ShownCaptions(), (QStringList{"Message Commands", "Rules", "Profiles", "Setting", "About",
                                               "Minimize", "Exit"}));
        Tap("Rules");
        QCOMPARE(ShownCaptions(), (QStringList{"All Rules", "Backup", "Blacklist", "Encrypt", "Export", "Forward",
                                               "Hide", "Reply", "Store", "Tone", "Whitelist", "Back"}));
        Tap("Back");
        Tap("Message Commands");
        Tap("Hide");
        QCOMPARE(ShownCaptions(), (QStringList{"Hide All", "Hide by Selection", "Hide by Profile", "Back"}));
        // From a page two levels down, Back leads to the page above it, not to the first one.
        Tap("Back");
        QCOMPARE(ShownCaptions(), (QStringList{"Store", "Hide", "Unhide", "Backup", "Restore", "Export", "Back"}));
        // The keyboard: Escape goes back, Enter opens.
        QTest::keyClick(&Window().MenuView(), Qt::Key_Escape);
        QCOMPARE(ShownCaptions().first(), QStringLiteral("Message Commands"));
        // "Rules" is the second row, so one Down from the first and Return open it. Backspace then
        // goes back as Escape did.
        QTest::keyClick(&Window().MenuView(), Qt::Key_Down);
        QTest::keyClick(&Window().MenuView(), Qt::Key_Return);
        QCOMPARE(ShownCaptions().first(), QStringLiteral("All Rules"));
        QTest::keyClick(&Window().MenuView(), Qt::Key_Backspace);
        QCOMPARE(ShownCaptions().first(), QStringLiteral("Message Commands"));
    }

    // The counts follow from the single message that no rule selects: the commands for all
    // messages find 1, those by profile find 0, and the two Unhide commands find 0 as nothing was
    // hidden. The texts are compared letter by letter, in the engine's own spelling.
    void engineCommandsShowTheEnginesAnswer_data() {
        QTest::addColumn<uint>("command");
        QTest::addColumn<QString>("answer");
        // The casts give each value exactly the column's type, which QFETCH insists on.
        QTest::newRow("Store by Profile") << uint(IDM_STORE_BYPROFILE) << "0 messages stored successfully.";
        QTest::newRow("Hide All") << uint(IDM_HIDE_ALL) << "1 messages hided successfully.";
        QTest::newRow("Hide by Profile") << uint(IDM_HIDE_BYPROFILE) << "0 messages hided successfully.";
        QTest::newRow("Unhide All") << uint(IDM_UNHIDE_ALL) << "0 messages unhided successfully.";
        QTest::newRow("Unhide New") << uint(IDM_UNHIDE_NEW) << "0 messages unhided successfully.";
        QTest::newRow("Backup All") << uint(IDM_BACKUP_ALL) << "Message backup was successfull. (1 messages)";
        QTest::newRow("Backup by Profile") << uint(IDM_BACKUP_BYPROFILE) << "Message backup was successfull. (0 messages)";
        QTest::newRow("Export All") << uint(IDM_EXPORT_ALL) << "1 messages exported successfully.";
        QTest::newRow("Export by Profile") << uint(IDM_EXPORT_BYPROFILE) << "0 messages exported successfully.";
    }

    void engineCommandsShowTheEnginesAnswer() {
        QFETCH(uint, command);
        QFETCH(QString, answer);
        // One message in the Inbox, which no rule selects.
        QVERIFY(!ReceiveIsTakenOver("+3620999"));
        QCOMPARE(AnswerOf(command), answer);
    }

    void restoreAsksFirstAndCancelSendsNothing_data() {
        QTest::addColumn<uint>("command");
        QTest::addColumn<QString>("question");
        QTest::newRow("Normal") << uint(IDM_RESTORE_NORMAL) << "Do you really want to start Normal restore?";
        QTest::newRow("Extra") << uint(IDM_RESTORE_EXTRA) << "Do you really want to start Extra restore?";
    }

    void restoreAsksFirstAndCancelSendsNothing() {
        QFETCH(uint, command);
        QFETCH(QString, question);
        QTRY_VERIFY_WITH_TIMEOUT(OrganizerTestDevice::EngineRuns(), 10000);
        // Read before the question appears, as the value to compare with after Cancel.
        DWORD counterBefore = GetRegistryNum(u"ValueCnt");
        QString caption, text;
        auto cancel = ModalCatcher::MessageBox(&caption, &text, QMessageBox::Cancel);
        Window().Command(command);
        QVERIFY(cancel->Caught());
        QCOMPARE(caption, QStringLiteral("Quillmoor"));
        // Compared by its beginning, as the box may say more after the question.
        QVERIFY2(text.startsWith(question), qPrintable(text));
        // Nothing was posted to the mailbox: its counter stands.
        QCOMPARE(GetRegistryNum(u"ValueCnt"), counterBefore);

        QString answer;
        auto confirm = ModalCatcher::MessageBox(nullptr, nullptr, QMessageBox::Ok);
        // Two boxes open within the one command below, so both catchers are set up beforehand.
        // This one goes by the object name "answer", so it cannot mistake the question for the
        // engine's answer.
        auto answered = std::make_unique<ModalCatcher>([&](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (box == nullptr || box->objectName() != QStringLiteral("answer")) return false;
            answer = box->text();
            box->accept();
            return true;
        });
        Window().Command(command);
        QVERIFY(confirm->Caught());
        QVERIFY(answered->Caught());
        // Nothing was backed up on this fresh device, hence 0 messages.
        QCOMPARE(answer, QStringLiteral("Message restore was successfull. (0 messages)"));
    }

    void ruleItemsOpenTheRuleOrganizerWithTheirFilter() {
        QStringList filters;
        OrganizerDialogs dialogs;
        // Stands in for the rule organizer: it notes the filter in force at the moment of opening
        // and returns at once, so the Rules page stays up for the next Tap.
        dialogs.organizeRules = [&](QWidget* owner, OrganizerApp&) {
            QCOMPARE(owner, static_cast<QWidget*>(&Window()));
            filters << ToQString(InitialRuleFilter);
        };
        RestartWith(std::move(dialogs));
        // The filter is a global that outlives a program, so it is set to a known value here.
        InitialRuleFilter = u"All Rules";
        Tap("Rules");
        Tap("Tone");
        Tap("Whitelist");
        Window().Command(IDM_ORGANIZE_RULES);  // the menu command keeps the filter
        Tap("All Rules");
        QCOMPARE(filters, (QStringList{"Tone", "Whitelist", "Whitelist", "All Rules"}));
    }

    void missingDialogsLeaveTheirCommandsDisabled() {
        IconMenuModel& model = Window().MenuModel();
        Tap("Message Commands");
        Tap("Backup");
        for (int row = 0; row < model.rowCount(); ++row) {
            bool enabled = model.flags(model.index(row)) & Qt::ItemIsEnabled;
            // On this page just "Backup by Selection" needs a dialog the program was not given;
            // the other rows, Back included, must stay enabled.
            QCOMPARE(enabled, model.index(row).data().toString() != QStringLiteral("Backup by Selection"));
        }
        // The same rule holds for a command that is not on the page shown.
        QVERIFY(!Window().CommandAvailable(IDM_HIDE_BYSELECTION));
        QVERIFY(Window().CommandAvailable(IDM_HIDE_ALL));
    }

    void trayMenuListsTheProfilesAndSwitchesThem() {
        // Set before the menu is made, because the menu puts its check mark on the profile current
        // at that time: position 1, "Home".
        SetRegistryNum(u"CurrentProfile", 1);
        std::unique_ptr<QMenu> menu = Window().MakeTrayMenu();
        QStringList entries;
        for (QAction* action : menu->actions()) {
            // A separator is noted as "-" and the checked entry gets a "*", so that order,
            // grouping and check mark are compared in one list.
            entries << (action->isSeparator() ? QStringLiteral("-")
                                              : action->text() + (action->isChecked() ? "*" : ""));
        }
        QCOMPARE(entries, (QStringList{"General", "Home*", "Meeting", "Outdoor", "Sleep", "-", "Quillmoor"}));

        // A Hide rule of "Meeting" only acts once the tray made it current.
        device_->WriteRules(RuleLine("Hide", "+3620111", 1u << 2));
        // The engine works from the rules it has loaded; without this word the file just written
        // would not be noticed, and the check below would prove nothing about profiles.
        SendMyMessage(ENGINE_MSG_COMMAND, u"CACHE_REFRESH");
        // The rule has bit 2 set (1u << 2 is 4) while profile 1 is current, so it must not act.
        QVERIFY(!ReceiveIsTakenOver("+3620111"));
        // The profiles come first in the menu, so entry 2 is the profile at position 2, "Meeting".
        menu->actions().at(2)->trigger();
        QCOMPARE(CurrentProfile(), 2u);
        QVERIFY(ReceiveIsTakenOver("+3620111"));
        // Choosing the current profile again still reloads the rules.
        device_->WriteRules(RuleLine("Hide", "+3620222", 1u << 2));
        // No refresh is sent by the test here: the choice itself has to cause it. The temporary
        // menu lives until the end of the statement, long enough for its action to run.
        Window().MakeTrayMenu()->actions().at(2)->trigger();
        QVERIFY(ReceiveIsTakenOver("+3620222"));
    }

    void minimizeHidesTheWindowAndRulesKeepActing() {
        // Bit 0 belongs to "General", the profile a fresh device starts with, so the rule acts
        // without a switch.
        device_->WriteRules(RuleLine("Hide", "+3620333", 1));
        SendMyMessage(ENGINE_MSG_COMMAND, u"CACHE_REFRESH");
        Tap("Minimize");
        // Accepts either form of being out of the way, hidden or minimized.
        QTRY_VERIFY(!Window().isVisible() || Window().isMinimized());
        QVERIFY(ReceiveIsTakenOver("+3620333"));
        Window().Command(IDM_TRAY_SHOW);
        QTRY_VERIFY(Window().isVisible() && !Window().isMinimized());
    }

    void exitTakesTheSystemOutOfService() {
        device_->WriteRules(RuleLine("Hide", "+3620444", 1));
        SendMyMessage(ENGINE_MSG_COMMAND, u"CACHE_REFRESH");
        // Shows that the rule acts while the system is in service, so that the opposite result at
        // the end can be put down to Exit.
        QVERIFY(ReceiveIsTakenOver("+3620444"));
        // Exit does no more here than emit this signal; ending the program is the receiver's part,
        // which the case plays itself by calling End.
        QSignalSpy exitRequested(&Window(), &MainWindow::exitRequested);
        Tap("Exit");
        QCOMPARE(exitRequested.count(), 1);
        program_->End();
        QTRY_VERIFY_WITH_TIMEOUT(!OrganizerTestDevice::EngineRuns(), 10000);
        QVERIFY(!RuleClientRegistered());
        // With the engine gone and the rule client out, the SMS stays in the Inbox
        // (and nothing starts a new engine).
        QVERIFY(!ReceiveIsTakenOver("+3620444"));
        QVERIFY(!OrganizerTestDevice::EngineRuns());
    }

    void engineAndRuleClientCommands() {
        QTRY_VERIFY_WITH_TIMEOUT(OrganizerTestDevice::EngineRuns(), 10000);
        // Starting and stopping the engine takes effect a little after the command, hence the
        // polling. The rule client's registration has changed by the time Command returns.
        Window().Command(IDM_SHUTDOWN_ENGINE);
        QTRY_VERIFY_WITH_TIMEOUT(!OrganizerTestDevice::EngineRuns(), 10000);
        Window().Command(IDM_STARTUP_ENGINE);
        QTRY_VERIFY_WITH_TIMEOUT(OrganizerTestDevice::EngineRuns(), 10000);
        Window().Command(IDM_SHUTDOWN_DLL);
        QVERIFY(!RuleClientRegistered());
        Window().Command(IDM_STARTUP_DLL);
        QVERIFY(RuleClientRegistered());
    }

    // The organizer and the engine both take the rules of the new
    // directory, which keeps its own files.
    void aNewOutputDirectoryIsWhereTheRulesAndProfilesComeFrom() {
        device_->WriteRules(RuleLine("Hide", "+3620111", 1));
        // The real settings dialog is needed below, and the restart makes the organizer load the
        // rule just written.
        RestartWith(StandardDialogs());
        QCOMPARE(program_->App().Rules().Count, DWORD{1});
        QVERIFY(ReceiveIsTakenOver("+3620111"));
        // In this order, because CreateDirectoryW makes one level and needs the parent to exist.
        for (std::u16string_view dir : {u"\\New", u"\\New\\Settings"}) QVERIFY(CreateDirectoryW(dir, nullptr));
        const std::string newRules = RuleLine("Hide", "+3620222", 1);
        // HostPath turns the device's path into the file behind it. The temporary stream is closed
        // at the end of the statement, so the text is on disk before the dialog opens.
        std::ofstream(platform::HostPath(u"\\New\\Settings\\Rules.dat")) << newRules;
        std::ofstream(platform::HostPath(u"\\New\\Settings\\Profiles.dat")) << "Only\n";
        // The dialog is modal within the command below, so the catcher has to be waiting before it
        // opens.
        ModalCatcher settings([](QDialog& shown) {
            auto* dialog = qobject_cast<SettingsDialog*>(&shown);
            if (dialog == nullptr) return false;
            dialog->DirectoryEdit().setText(QStringLiteral("\\New"));
            dialog->OkButton().click();
            return true;
        });
        Window().Command(IDM_SETTINGS);
        QVERIFY(settings.Caught());
        QCOMPARE(ToQString(OutputDir()), QStringLiteral("\\New"));
        xRule& rules = program_->App().Rules();
        QCOMPARE(rules.Count, DWORD{1});
        QCOMPARE(ToQString(rules.Phone[0]), QStringLiteral("+3620222"));
        QCOMPARE(program_->App().Profiles().Count(), DWORD{1});
        // The organizer's own copy was checked above; these two messages check the engine's, which
        // must have the new rule and have dropped the old one.
        QVERIFY(ReceiveIsTakenOver("+3620222"));
        QVERIFY(!ReceiveIsTakenOver("+3620111"));
        // Saving must write to the new directory and give back the same line, so a load followed
        // by a save changes nothing in the file.
        rules.Save();
        std::string saved = ReadHostText(platform::HostPath(u"\\New\\Settings\\Rules.dat"));
        QCOMPARE(QString::fromStdString(saved), QString::fromStdString(newRules));
    }

    void aSecondStartShowsTheFirstWindowAndEnds() {
        // Hidden first, so that the window being visible later can be put down to the second
        // start.
        Window().hide();
        QTRY_VERIFY(!Window().isVisible());
        QElapsedTimer timer;
        timer.start();
        // The second start is the real program in a process of its own, while the first runs
        // inside this test.
        quilltest::ChildProcess second(OrganizerTestDevice::Program("quillmoor"), {});
        std::optional<int> exitCode;
        // Waits in steps of 1 ms and lets the macro handle events in between: the first program
        // needs this thread to answer the second one, and a single long wait would block it.
        QTRY_VERIFY_WITH_TIMEOUT((exitCode = second.WaitExit(std::chrono::milliseconds(1))).has_value(), 20000);
        QCOMPARE(*exitCode, 0);
        QTRY_VERIFY(Window().isVisible());
        QTRY_VERIFY(Window().isActiveWindow());
    }
};

// Makes the QApplication and runs the private slots in the order of their declaration, with init
// and cleanup around each.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
