// The profile organizer on a device of its own with the real engine: in-place
// editing, the keyboard and its limits, and what Profiles.dat, the rules and
// CurrentProfile hold after OK, as the engine answers them.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QtTest>

#include "foundation/Settings.h"
#include "organizer/CommandIds.h"
#include "organizer/ui/OrganizerDialogs.h"
#include "organizer/ui/OrganizerProgram.h"
#include "organizer/ui/ProfileOrganizerDialog.h"
#include "organizer/ui/ProfileRowsModel.h"
#include "organizer/ui/tests/support/RuleDialogDriving.h"
#include "testsupport/SettingsFiles.h"

using quilltest::Answer;
using quilltest::OrganizerTestDevice;
using quilltest::Press;

// Sends key presses to the organizer's list and checks what they leave in its model, in
// Profiles.dat, in CurrentProfile and in the answers of quillctl. init makes a fresh device for
// every test function but does not start the program: a test first writes the files it wants, then
// calls Start, then Open, because Start reads the files as they stand. TypeName returns after the
// edit has ended, and Confirm saves by pressing OK. cleanup takes the members down against the
// order in which they were made.
class ProfileOrganizerDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrganizerTestDevice> device_;
    std::unique_ptr<OrganizerProgram> program_;
    std::unique_ptr<ProfileOrganizerDialog> dialog_;
    std::unique_ptr<QAbstractItemModelTester> tester_;

    // Starts the organizer on the device's files as they are now.
    void Start() {
        program_ = std::make_unique<OrganizerProgram>(StandardDialogs());
        QVERIFY(program_->Start());
    }

    void Open() {
        dialog_ = std::make_unique<ProfileOrganizerDialog>(program_->Window(), program_->App());
        // The tester checks the model's indexes and signals as it changes and reports a breach as
        // a test failure, so it is attached before the first edit.
        tester_ = std::make_unique<QAbstractItemModelTester>(&dialog_->Model(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    QTreeView& List() { return dialog_->List(); }

    QStringList Names() {
        QStringList names;
        for (int row = 0; row < dialog_->Model().rowCount(); ++row) names << dialog_->Model().index(row).data().toString();
        return names;
    }

    QLineEdit* NameEditor() { return List().findChild<QLineEdit*>(QStringLiteral("profileNameEditor")); }

    // Types `name` into the open name editor and ends the edit with `key`.
    void TypeName(const QString& name, Qt::Key key = Qt::Key_Return) {
        QTRY_VERIFY(NameEditor() != nullptr && NameEditor()->isVisible());
        QLineEdit* editor = NameEditor();
        // Dropping the text the editor starts with makes `name` the whole name; an empty `name`
        // ends the edit on an empty field.
        editor->clear();
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, key);
        QTRY_VERIFY(!dialog_->Organizer().Editing());
    }

    void Select(const QString& name) {
        // indexOf gives -1 for a name that is not listed, and the check stops that before it is
        // used as a row.
        const int row = static_cast<int>(Names().indexOf(name));
        QVERIFY(row >= 0);
        List().setCurrentIndex(dialog_->Model().index(row));
    }

    void Confirm() {
        dialog_->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        QVERIFY(!dialog_->isVisible());
    }

    // Gives what the engine prints for the message "hi" from this number in the current profile;
    // no match gives an empty string.
    std::string Match(const std::string& from) {
        return device_->Run("quillctl", {"match", "--from", from, "--text", "hi"}).out;
    }

    // `position` counts from 0 in the order of Profiles.dat: with General, Home, Meeting, Outdoor,
    // Sleep and Work, 5 is Work.
    void UseProfile(int position) {
        QCOMPARE(device_->Run("quillctl", {"profile", std::to_string(position)}).exitCode, 0);
    }

private slots:
    void init() { device_ = std::make_unique<OrganizerTestDevice>(); }

    void cleanup() {
        tester_.reset();
        dialog_.reset();
        // program_ is null when a test ends before Start. The device goes last because the program
        // works on its files.
        if (program_) program_->End();
        program_.reset();
        device_.reset();
    }

    // Rules in Home and Work; "Away" sorts before both. Each profile keeps
    // its rules, the new one has none, and Home stays the current profile.
    void rulesStayWithTheirProfilesWhenANewOneSortsFirst() {
        device_->WriteProfiles("General\nHome\nMeeting\nOutdoor\nSleep\nWork\n");
        // The last field is a bit mask of profile positions: 2 is bit 1, Home, and 32 is bit 5,
        // Work.
        device_->WriteRules("Hide|||111|AND||||||||||||2\nBlacklist|||222|AND||||||||||||32\n");
        SetRegistryNum(u"CurrentProfile", 1);
        Start();
        const std::string home = Match("111");
        QVERIFY(home.starts_with("Hide|"));
        UseProfile(5);
        const std::string work = Match("222");
        QVERIFY(work.starts_with("Blacklist|"));
        UseProfile(1);

        Open();
        QTest::keyClick(&List(), Qt::Key_Insert);
        TypeName("Away");
        QCOMPARE(Names(), (QStringList{"Away", "General", "Home", "Meeting", "Outdoor", "Sleep", "Work"}));
        Confirm();
        QCOMPARE(quilltest::ReadSettingsFile(u"Profiles.dat"),
                 std::string("Away\nGeneral\nHome\nMeeting\nOutdoor\nSleep\nWork\n"));
        QCOMPARE(CurrentProfile(), DWORD{2});  // still Home
        // The window shows the saved list, written while it went on painting.
        QStringList tray;
        const std::unique_ptr<QMenu> trayMenu = program_->Window()->MakeTrayMenu();
        for (QAction* entry : trayMenu->actions()) {
            // The checked entry gets a star, so one comparison covers the names, their order and
            // the current profile.
            if (!entry->isSeparator()) tray << entry->text() + (entry->isChecked() ? "*" : "");
        }
        QCOMPARE(tray, (QStringList{"Away", "General", "Home*", "Meeting", "Outdoor", "Sleep", "Work", "Quillmoor"}));
        QCOMPARE(Match("111"), home);
        QCOMPARE(Match("222"), std::string());
        // Work has moved from 5 to 6. A mask still at 32 would now mean Sleep, so this match shows
        // that the bits moved with the names.
        UseProfile(6);
        QCOMPARE(Match("222"), work);
        QCOMPARE(Match("111"), std::string());
        UseProfile(0);
        QCOMPARE(Match("111") + Match("222"), std::string());
    }

    void editsInPlaceAndByKeyboard() {
        Start();
        Open();
        // A new profile cancelled, or left empty, creates nothing.
        QTest::keyClick(&List(), Qt::Key_Insert);
        TypeName("Ignored", Qt::Key_Escape);
        QTest::keyClick(&List(), Qt::Key_Insert);
        TypeName("");
        QCOMPARE(Names(), (QStringList{"General", "Home", "Meeting", "Outdoor", "Sleep"}));
        // F2 renames; an empty name keeps the old one; Delete deletes.
        Select("Sleep");
        QTest::keyClick(&List(), Qt::Key_F2);
        // Bed sorts before General, so the renamed row moves from the last place to the first.
        TypeName("Bed");
        Select("Home");
        QTest::keyClick(&List(), Qt::Key_F2);
        TypeName("");
        Select("Meeting");
        QTest::keyClick(&List(), Qt::Key_Delete);
        QCOMPARE(Names(), (QStringList{"Bed", "General", "Home", "Outdoor"}));
        // A name is refused past 99 characters while it is typed.
        QTest::keyClick(&List(), Qt::Key_Insert);
        // All 120 keys are sent and the last 21 have no effect. The x's sort behind Outdoor, which
        // makes the new name the last one.
        TypeName(QString(120, QLatin1Char('x')));
        QCOMPARE(Names().last(), QString(99, QLatin1Char('x')));
        QCOMPARE(dialog_->ContextMenu().actions().size(), 3);
        Confirm();
        QCOMPARE(quilltest::ReadSettingsFile(u"Profiles.dat"),
                 "Bed\nGeneral\nHome\nOutdoor\n" + std::string(99, 'x') + "\n");
    }

    void okIsIgnoredWhileANameIsEdited() {
        Start();
        Open();
        QTest::keyClick(&List(), Qt::Key_Insert);
        QTRY_VERIFY(NameEditor() != nullptr && NameEditor()->isVisible());
        // Confirm cannot be used, as it demands that the dialog closes. click() does not move the
        // focus, so it does not end the edit by itself.
        dialog_->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        QVERIFY(dialog_->isVisible());
        QCOMPARE(quilltest::ReadSettingsFile(u"Profiles.dat"), std::string("General\nHome\nMeeting\nOutdoor\nSleep\n"));
        TypeName("Work");
        Confirm();
        QCOMPARE(program_->App().Profiles().Count(), DWORD{6});
    }

    void aSeventeenthProfileIsRefused() {
        std::string sixteen;
        // Gives P10 to P25, sixteen names, which fills the list to its limit before the dialog
        // opens.
        for (int i = 10; i < 26; ++i) sixteen += "P" + std::to_string(i) + "\n";
        device_->WriteProfiles(sixteen);
        Start();
        Open();
        QTest::keyClick(&List(), Qt::Key_Insert);
        QVERIFY(!dialog_->Organizer().Editing());
        QCOMPARE(dialog_->Model().rowCount(), 16);
    }

    void theMainWindowsCommandOpensTheProfileOrganizer() {
        Start();
        QVERIFY(program_->Window()->CommandAvailable(IDM_ORGANIZE_PROFILES));
        // The handler has to be waiting before the command opens the dialog; Caught then tells
        // whether the dialog came.
        auto organizer = Answer<ProfileOrganizerDialog>([](ProfileOrganizerDialog& dialog) { Press(dialog, "ok"); });
        program_->Window()->Command(IDM_ORGANIZE_PROFILES);
        QVERIFY(organizer->Caught());
    }
};

QTEST_MAIN(ProfileOrganizerDialogTest)
#include "ProfileOrganizerDialogTest.moc"
