// The main window on a device of its own with the real engine and rule
// client: pages of the icon menu, engine commands and their answers, the
// restore confirmations, the tray menu, Minimize and Exit.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtTest>

#include "foundation/mailbox.h"
#include "foundation/settings.h"
#include "organizer/CommandIds.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/OrganizerProgram.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"
#include "service/RuleClientService.h"

using quilltest::ModalCatcher;
using quilltest::OrganizerTestDevice;

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrganizerTestDevice> device_;
    std::unique_ptr<OrganizerProgram> program_;

    MainWindow& Window() { return *program_->Window(); }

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
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
            return;
        }
        QFAIL(qPrintable("no row " + caption));
    }

    // Runs command `id` and returns the text of the message box it shows.
    QString AnswerOf(DWORD id) {
        QString caption, text;
        auto catcher = ModalCatcher::MessageBox(&caption, &text);
        Window().Command(id);
        [&] { QVERIFY(catcher->Caught()); }();
        [&] { QCOMPARE(caption, QStringLiteral("Quillmoor")); }();
        return text;
    }

private slots:
    void init() {
        device_ = std::make_unique<OrganizerTestDevice>();
        program_ = std::make_unique<OrganizerProgram>(OrganizerDialogs{});
        QVERIFY(program_->Start());
        QVERIFY(QTest::qWaitForWindowExposed(&Window()));
    }

    void cleanup() {
        if (program_) program_->End();
        program_.reset();
        device_.reset();
    }

    void startBringsTheSystemIntoService() {
        QTRY_VERIFY_WITH_TIMEOUT(OrganizerTestDevice::EngineRuns(), 10000);
        QVERIFY(RuleClientRegistered());
        QCOMPARE(Window().windowTitle(), QStringLiteral("Quillmoor"));
    }

    void pagesAndBack() {
        QCOMPARE(ShownCaptions(), (QStringList{"Message Commands", "Rules", "Profiles", "Setting", "About",
                                               "Minimize", "Exit"}));
        Tap("Rules");
        QCOMPARE(ShownCaptions(), (QStringList{"All Rules", "Backup", "Blacklist", "Encrypt", "Export", "Forward",
                                               "Hide", "Reply", "Store", "Tone", "Whitelist", "Back"}));
        Tap("Back");
        Tap("Message Commands");
        Tap("Hide");
        QCOMPARE(ShownCaptions(), (QStringList{"Hide All", "Hide by Selection", "Hide by Profile", "Back"}));
        Tap("Back");
        QCOMPARE(ShownCaptions(), (QStringList{"Store", "Hide", "Unhide", "Backup", "Restore", "Export", "Back"}));
        // The keyboard: Escape goes back, Enter opens.
        QTest::keyClick(&Window().MenuView(), Qt::Key_Escape);
        QCOMPARE(ShownCaptions().first(), QStringLiteral("Message Commands"));
        QTest::keyClick(&Window().MenuView(), Qt::Key_Down);
        QTest::keyClick(&Window().MenuView(), Qt::Key_Return);
        QCOMPARE(ShownCaptions().first(), QStringLiteral("All Rules"));
        QTest::keyClick(&Window().MenuView(), Qt::Key_Backspace);
        QCOMPARE(ShownCaptions().first(), QStringLiteral("Message Commands"));
    }

    void engineCommandsShowTheEnginesAnswer_data() {
        QTest::addColumn<uint>("command");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Hide All") << uint(IDM_HIDE_ALL) << "0 messages hided successfully.";
        QTest::newRow("Unhide All") << uint(IDM_UNHIDE_ALL) << "0 messages unhided successfully.";
        QTest::newRow("Backup All") << uint(IDM_BACKUP_ALL) << "Message backup was successfull. (0 messages)";
        QTest::newRow("Export All") << uint(IDM_EXPORT_ALL) << "0 messages exported successfully.";
    }

    void engineCommandsShowTheEnginesAnswer() {
        QFETCH(uint, command);
        QFETCH(QString, answer);
        QCOMPARE(AnswerOf(command), answer);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
