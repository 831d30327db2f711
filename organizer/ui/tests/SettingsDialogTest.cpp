// The settings dialog with its directory picker, and the tone chooser, on a
// device of their own.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>
#include <QtTest>
#include <fstream>

#include "foundation/Settings.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/DirectoryPicker.h"
#include "organizer/ui/OrganizerDialogs.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/RulePickers.h"
#include "organizer/ui/SettingsDialog.h"
#include "organizer/ui/ToneChooser.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"
#include "platform/device/FileSystem.h"
#include "testsupport/operations/OperationsFixture.h"

using quilltest::ModalCatcher;
using quilltest::OrganizerTestDevice;

namespace {

// Makes one level per entry and ignores failures, so a parent has to stand before its children:
// \My Documents before \My Documents\Tones.
void MakeDirs(std::initializer_list<std::u16string_view> dirs) {
    for (std::u16string_view dir : dirs) CreateDirectoryW(dir, nullptr);
}

// The parent directory must exist already: std::ofstream creates none, and a failed open would
// pass unnoticed here.
void WriteFile(std::u16string_view path) { std::ofstream(platform::HostPath(path)) << "RIFF"; }

bool Exists(std::u16string_view path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// The index of the item labelled `name` at each level.
QModelIndex Find(const QAbstractItemModel& model, const QStringList& path) {
    // The invalid index stands for the root, so the first name is looked up among the top-level
    // rows. An empty path gives this index back.
    QModelIndex parent;
    for (const QString& name : path) {
        QModelIndex found;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            // The loop runs on after a match, so of several rows with the same label the last one
            // wins.
            if (model.index(row, 0, parent).data().toString() == name) found = model.index(row, 0, parent);
        }
        // A name missing at one level ends the walk with an invalid index instead of going on from
        // the wrong parent.
        if (!found.isValid()) return {};
        parent = found;
    }
    return parent;
}

}  // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT

private:
    // Made in init() and dropped in cleanup(), which Qt Test runs around each test function and
    // each data row. Files moved by one case are therefore not seen by the next.
    std::unique_ptr<OrganizerTestDevice> device_;

    // A file system with directories, dot-directories and wave files.
    void MakeFileSystem() {
        // One dot-directory lies at the top and one inside \Windows. Each gets a wave file below,
        // so a scan that entered either would show an extra row.
        MakeDirs({u"\\My Documents", u"\\My Documents\\Tones", u"\\.hidden", u"\\Windows", u"\\Windows\\.cache"});
        WriteFile(u"\\chime.wav");
        WriteFile(u"\\My Documents\\Tones\\bell.wav");
        WriteFile(u"\\.hidden\\secret.wav");
        WriteFile(u"\\Windows\\.cache\\cached.wav");
        WriteFile(u"\\Windows\\alarm.wav");
    }

private slots:
    void init() {
        device_ = std::make_unique<OrganizerTestDevice>();
        // This global outlives the device. The marker lets a test tell a value written during its
        // own run from one left by an earlier test.
        SelectedPath = u"unchanged";
    }

    void cleanup() { device_.reset(); }

    void theHooksAreFilled() {
        // The conversion only asks whether a hook is set; none of them is called.
        QVERIFY(static_cast<bool>(StandardDialogs().settings));
        QVERIFY(static_cast<bool>(StandardDialogs().messageSelection));
        QVERIFY(static_cast<bool>(StandardPickers().selectFolder));
        QVERIFY(static_cast<bool>(StandardPickers().selectTone));
    }

    void okMovesTheDataFiles_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "\\New" << "\\New";
        QTest::newRow("one trailing backslash") << "\\New\\" << "\\New";
    }

    void okMovesTheDataFiles() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // Copied before OK is clicked, because OutputDir() gives the new directory afterwards and
        // the old one is still needed for the last check.
        const std::u16string old = OutputDir();
        // A precondition: without the file here at the start, its absence at the end would not
        // prove a move.
        QVERIFY(Exists(old + u"\\Settings\\Rules.dat"));
        SettingsDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Quillmoor Settings"));
        QCOMPARE(dialog.DirectoryEdit().text(), ToQString(old));
        dialog.show();
        // The edit opens with the current directory in it; without clearing, the typed keys would
        // be joined to that text.
        dialog.DirectoryEdit().clear();
        QTest::keyClicks(&dialog.DirectoryEdit(), typed);
        dialog.OkButton().click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(ToQString(OutputDir()), stored);
        QVERIFY(Exists(FromQString(stored) + u"\\Settings\\Rules.dat"));
        QVERIFY(Exists(FromQString(stored) + u"\\Settings\\Profiles.dat"));
        QVERIFY(Exists(FromQString(stored) + u"\\smsExport"));
        // Tells a move from a copy: the old place must have lost the file.
        QVERIFY(!Exists(old + u"\\Settings\\Rules.dat"));
    }

    void aDirectoryThatCannotBeMadeIsRefusedAndTheDialogStays_data() {
        // \Nope\Deeper cannot be made because \Nope does not exist, and only one level is created
        // at a time. The empty text names no directory at all.
        QTest::addColumn<QString>("typed");
        QTest::newRow("parent missing") << "\\Nope\\Deeper";
        QTest::newRow("empty") << "";
    }

    void aDirectoryThatCannotBeMadeIsRefusedAndTheDialogStays() {
        QFETCH(QString, typed);
        const std::u16string old = OutputDir();
        SettingsDialog dialog(nullptr);
        dialog.show();
        dialog.DirectoryEdit().setText(typed);
        QString caption, text;
        // Has to be in place before the click: the box is modal, so click() does not return until
        // something has closed it.
        auto catcher = ModalCatcher::MessageBox(&caption, &text);
        dialog.OkButton().click();
        QVERIFY(catcher->Caught());
        QCOMPARE(caption, QStringLiteral("Quillmoor"));
        QVERIFY(!text.isEmpty());
        QVERIFY(dialog.isVisible());
        QCOMPARE(ToQString(OutputDir()), ToQString(old));
        QVERIFY(Exists(old + u"\\Settings\\Rules.dat"));
        // The refusal must leave nothing half done, not even the missing parent.
        QVERIFY(!Exists(u"\\Nope"));
    }

    void cancelChangesNothing() {
        const std::u16string old = OutputDir();
        SettingsDialog dialog(nullptr);
        dialog.show();
        dialog.DirectoryEdit().setText(QStringLiteral("\\New"));
        dialog.CancelButton().click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(ToQString(OutputDir()), ToQString(old));
        QVERIFY(!Exists(u"\\New"));
        QVERIFY(Exists(old + u"\\Settings\\Rules.dat"));
    }

    void selectFolderPutsThePickedDirectoryInTheEdit() {
        MakeFileSystem();
        SettingsDialog dialog(nullptr);
        dialog.show();
        QStringList topLevel;
        // Runs while SelectFolderButton's click is still waiting in the picker. Returning false
        // passes over a dialog of another class.
        ModalCatcher picker([&](QDialog& shown) {
            auto* directories = qobject_cast<DirectoryPicker*>(&shown);
            if (directories == nullptr) return false;
            // Checks the model's consistency now and on its later signals, and reports a violation
            // as a failure of this test. It stays attached while the rows are read, the tree is
            // searched and OK is clicked.
            QAbstractItemModelTester tester(&directories->Model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
            // The labels are copied out here because the checks on them run after the picker has
            // closed.
            for (int row = 0; row < directories->Model().rowCount(); ++row) {
                topLevel << directories->Model().index(row, 0).data().toString();
            }
            directories->View().setCurrentIndex(Find(directories->Model(), {"My Documents", "Tones"}));
            directories->OkButton()->click();
            return true;
        });
        dialog.SelectFolderButton().click();
        QVERIFY(picker.Caught());
        QVERIFY(!topLevel.contains(QStringLiteral(".hidden")));
        QVERIFY(topLevel.contains(QStringLiteral("Windows")));
        QCOMPARE(dialog.DirectoryEdit().text(), QStringLiteral("\\My Documents\\Tones"));
        // The pick arrives in two places: the edit and the global, which held "unchanged" until
        // now.
        QCOMPARE(ToQString(SelectedPath), QStringLiteral("\\My Documents\\Tones"));
    }

    void toneListRowsAndPlay() {
        MakeFileSystem();
        ToneChooser chooser(nullptr, ScanTones());
        chooser.show();
        QTreeWidget& list = chooser.List();
        QCOMPARE(list.headerItem()->text(0), QStringLiteral("Filename"));
        QCOMPARE(list.headerItem()->text(1), QStringLiteral("Directory"));
        QStringList rows;
        for (int row = 0; row < list.topLevelItemCount(); ++row) {
            rows << list.topLevelItem(row)->text(0) + "|" + list.topLevelItem(row)->text(1);
        }
        // The root file has an empty directory; dot-directories are not read.
        QCOMPARE(rows, (QStringList{"alarm.wav|\\Windows", "bell.wav|\\My Documents\\Tones", "chime.wav|"}));

        chooser.PlayButton().click();  // nothing selected: nothing plays
        // Row 2 is chime.wav, the file with the empty directory, which makes the joined path below
        // the edge case.
        list.setCurrentItem(list.topLevelItem(2));
        chooser.PlayButton().click();
        chooser.StopButton().click();
        std::string sounds = opstest::ReadHostFile(device_->Root() / "shell" / "sounds.jsonl");
        // Three clicks but two lines: Play and Stop with chime.wav selected. The first Play had no
        // selection and must not add a third.
        QCOMPARE(std::count(sounds.begin(), sounds.end(), '\n'), 2);
        QVERIFY2(sounds.find("chime.wav") != std::string::npos, sounds.c_str());
        QVERIFY(sounds.find("alarm.wav") == std::string::npos);

        chooser.OkButton()->click();
        // Empty directory, backslash and file name give \chime.wav.
        QCOMPARE(ToQString(SelectedPath), QStringLiteral("\\chime.wav"));
    }

    void toneOkWithoutASelectionGivesTheEmptyPath() {
        MakeFileSystem();
        ToneChooser chooser(nullptr, ScanTones());
        chooser.show();
        chooser.OkButton()->click();
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        // OK without a selection still accepts, and it overwrites the "unchanged" from init() with
        // an empty path instead of leaving it.
        QCOMPARE(ToQString(SelectedPath), QString());
    }
};

// Supplies a main() with the QApplication that widgets need. The class is declared in a .cpp file,
// so moc's output has to be included after it.
QTEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
