// The rule organizer and the rule editors on a device of their own with the
// real engine: gestures on the list, the editors' controls, defaults and
// messages, and what Rules.dat and the engine hold after OK.
#include <QAbstractItemModelTester>
#include <filesystem>
#include <fstream>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include "foundation/Settings.h"
#include "organizer/CommandIds.h"
#include "organizer/EditorInput.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/OrganizerDialogs.h"
#include "organizer/ui/OrganizerProgram.h"
#include "organizer/ui/RuleOrganizerDialog.h"
#include "organizer/ui/RulePickers.h"
#include "organizer/ui/ToneChooser.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/RuleRowsModel.h"
#include "organizer/ui/tests/support/RuleDialogDriving.h"
#include "platform/contacts/ContactStore.h"
#include "platform/device/ShellJournal.h"
#include "testsupport/SettingsFiles.h"

using quilltest::Answer;
using quilltest::CellPoint;
using quilltest::CheckBoxPoint;
using quilltest::ModalCatcher;
using quilltest::OrganizerTestDevice;
using quilltest::Press;

// Drives the rule organizer and the dialogs it opens with key and mouse events, then compares the
// model, the live rules in App().Rules(), Rules.dat and the answers of quillctl. init starts the
// program on a fresh device, so a test adds its rules, contacts or settings first and calls Open
// after that. A dialog that a gesture will bring up is answered by a handler set with Answer
// before the gesture, and Caught tells whether it came. Edits change the live rules at once, while
// the file and the engine see them after Confirm.
class RuleOrganizerDialogTest : public QObject {
    Q_OBJECT

private:
    // Made from top to bottom and taken down from bottom to top: the tester watches the dialog's
    // model, and the dialog works on the program's rules.
    std::unique_ptr<OrganizerTestDevice> device_;
    std::unique_ptr<OrganizerProgram> program_;
    std::unique_ptr<RuleOrganizerDialog> dialog_;
    std::unique_ptr<QAbstractItemModelTester> tester_;

    OrganizerApp& App() { return program_->App(); }
    QTreeView& List() { return dialog_->List(); }

    void Open() {
        dialog_ = std::make_unique<RuleOrganizerDialog>(program_->Window(), App());
        tester_ = std::make_unique<QAbstractItemModelTester>(&dialog_->Model(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    // Sets the box that both filters the list and decides which kind of rule Insert creates.
    // findText gives -1 for an unknown action, which empties the box, so the comparison below
    // catches a misspelt name.
    void SelectAction(const QString& action) {
        QComboBox& box = dialog_->ActionBox();
        box.setCurrentIndex(box.findText(action));
        QCOMPARE(box.currentText(), action);
    }

    // Reads the rows the filter lets through, in list order. Column 0 holds the action, 1 the
    // criteria, and the columns from 2 on hold the values of the action.
    QStringList Column(int column) {
        QStringList texts;
        for (int row = 0; row < dialog_->Model().rowCount(); ++row) {
            texts << dialog_->Model().index(row, column).data().toString();
        }
        return texts;
    }

    // Asks the engine in a process of its own, so it answers from what has been saved and not from
    // the rules this program holds in memory. The output starts with the action and a bar, or is
    // empty when no rule matches.
    std::string Match(const std::string& from, const std::string& text) {
        quilltest::ToolResult result = device_->Run("quillctl", {"match", "--from", from, "--text", text});
        return result.out;
    }

    // Presses OK of the rule organizer.
    void Confirm() {
        dialog_->findChild<QPushButton*>(QStringLiteral("ok"))->click();
        QVERIFY(!dialog_->isVisible());
    }

private slots:
    void init() {
        device_ = std::make_unique<OrganizerTestDevice>();
        // This variable outlives the program, and one test sets it to "Store"; without the reset
        // the tests after it would open on a filtered list.
        InitialRuleFilter = u"All Rules";
        program_ = std::make_unique<OrganizerProgram>(StandardDialogs());
        QVERIFY(program_->Start());
    }

    void cleanup() {
        tester_.reset();
        dialog_.reset();
        // End runs while the program still exists and after the dialog is gone, because the dialog
        // uses the program's window and rules.
        if (program_) program_->End();
        program_.reset();
        device_.reset();
    }

    void aRuleMadeInTheEditorIsMatchedAfterOk() {
        Open();
        // A Hide rule has no values of its own, so the criteria dialog is the one dialog to
        // answer. Store, Encrypt and the like bring up an action dialog after it.
        SelectAction("Hide");
        auto criteria = Answer<CriteriaDialog>([](CriteriaDialog& dialog) {
            QCOMPARE(dialog.findChild<QLabel*>("heading")->text(), QStringLiteral("Hide Messages"));
            QVERIFY(dialog.AndButton().isChecked());
            dialog.PhoneEdit().setText("+3620111");
            Press(dialog, "ok");
        });
        QTest::keyClick(&List(), Qt::Key_Insert);
        QVERIFY(criteria->Caught());
        // The criteria text puts a space after the value, so the expected text ends with one.
        QCOMPARE(Column(1), QStringList{"+3620111 "});
        // A new rule belongs to no profile until its box is ticked. The tick sets bit 0 for
        // General, the current profile, which gives the 1 at the end of the saved line.
        QCOMPARE(dialog_->Model().index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, CheckBoxPoint(List(), 0));
        QCOMPARE(dialog_->Model().index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Nothing reaches the file or the engine before OK.
        QCOMPARE(quilltest::ReadSettingsFile(u"Rules.dat"), std::string());
        QCOMPARE(Match("+3620111", "hi"), std::string());
        Confirm();
        QCOMPARE(quilltest::ReadSettingsFile(u"Rules.dat"), std::string("Hide|||+3620111|AND||||||||||||1\n"));
        QVERIFY(Match("+3620111", "hi").starts_with("Hide|"));
    }

    void theCheckBoxSwitchesAndEverythingElseEdits() {
        // The values follow the order of a line in Rules.dat: action, category, contact, phone
        // number, AND. The rest stay empty and the profile mask starts at 0.
        App().Rules().AddRule({u"Hide", u"", u"", u"555", u"AND"});
        Open();
        int edits = 0;
        // Sets a new handler at each call, which counts the editor and cancels it. The result is
        // held in a block of its own, so that one handler is gone before the next gesture is
        // tried.
        auto cancelEach = [&] {
            return Answer<CriteriaDialog>([&](CriteriaDialog& dialog) {
                ++edits;
                Press(dialog, "cancel");
            });
        };
        {
            auto catcher = cancelEach();
            QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, CheckBoxPoint(List(), 0));
        }
        // A tap on the box must not open the editor as well; the handler was waiting and counted
        // nothing.
        QCOMPARE(edits, 0);
        QCOMPARE(App().Rules().Profiles[0], DWORD{1});
        {
            auto catcher = cancelEach();
            QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, CellPoint(List(), 0, 1));
            QVERIFY(catcher->Caught());
        }
        // The tap on the text opened the editor and left the mask at 1, so it did not switch the
        // box too.
        QCOMPARE(App().Rules().Profiles[0], DWORD{1});
        // The keyboard: Space switches, Enter edits.
        List().setCurrentIndex(dialog_->Model().index(0, 1));
        // The current cell is in column 1, not in the column with the box: Space works for the
        // whole row and takes the mask from 1 back to 0.
        QTest::keyClick(&List(), Qt::Key_Space);
        QCOMPARE(App().Rules().Profiles[0], DWORD{0});
        {
            auto catcher = cancelEach();
            QTest::keyClick(&List(), Qt::Key_Return);
            QVERIFY(catcher->Caught());
        }
        // Two edits: the tap on the text and Enter. The tap on the box and Space added none.
        QCOMPARE(edits, 2);
        // "All Profiles" switches all sixteen.
        dialog_->ProfileBox().setCurrentIndex(dialog_->ProfileBox().findText("All Profiles"));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, CheckBoxPoint(List(), 0));
        // 65535 has the lowest sixteen bits set, one for each possible profile, although this
        // device has just five. A profile added later thus finds its bit already looked after by
        // the list.
        QCOMPARE(App().Rules().Profiles[0], DWORD{65535});
        QCOMPARE(dialog_->ContextMenu().actions().size(), 2);
        QCOMPARE(dialog_->ContextMenu().actions()[0]->text(), QStringLiteral("Create Rule"));
        QCOMPARE(dialog_->ContextMenu().actions()[1]->text(), QStringLiteral("Delete Rule"));
    }

    void pressAndHoldShowsTheContextMenuAndTapsNothing() {
        App().Rules().AddRule({u"Hide", u"", u"", u"555", u"AND"});
        Open();
        bool shown = false;
        QTimer closer;
        // The timer looks for the menu every 10 ms and closes it, so the test does not depend on
        // how long the press must last.
        connect(&closer, &QTimer::timeout, this, [&] {
            if (!dialog_->ContextMenu().isVisible()) return;
            shown = true;
            dialog_->ContextMenu().close();
        });
        closer.start(10);
        // This handler is there to stay unused: if the release after the hold counted as a tap, it
        // would catch the editor.
        auto editor = Answer<CriteriaDialog>([](CriteriaDialog& dialog) { Press(dialog, "cancel"); });
        QTest::mousePress(List().viewport(), Qt::LeftButton, {}, CellPoint(List(), 0, 1));
        // The button stays down while this waits. The wait runs the event loop, which lets the
        // hold time pass and the menu appear.
        QTRY_VERIFY(shown);
        QTest::mouseRelease(List().viewport(), Qt::LeftButton, {}, CellPoint(List(), 0, 1));
        QVERIFY(!editor->Caught());
    }

    // The list opens on "All Rules", which is a filter and no action, so Insert cannot tell what
    // kind of rule to make.
    void createRuleNeedsAnAction() {
        Open();
        QString caption, text;
        // The catcher writes the caption and text of the box into these variables, so they are
        // declared before it and read after the gesture.
        auto box = ModalCatcher::MessageBox(&caption, &text);
        QTest::keyClick(&List(), Qt::Key_Insert);
        QVERIFY(box->Caught());
        QCOMPARE(caption, QStringLiteral("Quillmoor"));
        QCOMPARE(text, QStringLiteral("You must select one of the Rules!"));
        QCOMPARE(App().Rules().Count, DWORD{0});
    }

    // A cell too narrow for its text shows the whole text as its tooltip;
    // one that shows its text whole has none.
    void aCutOffCellShowsItsWholeTextAsATooltip() {
        const std::u16string reply(120, u'r');
        App().Rules().AddRule({u"Reply", u"", u"", u"7", u"AND", u"", reply, u"0"});
        Open();
        // Sends the tooltip event straight to the viewport instead of resting the mouse there, so
        // no hover delay has to pass. The event carries the same point in viewport and in screen
        // coordinates.
        auto askTipAt = [&](int column) {
            QPoint at = CellPoint(List(), 0, column);
            QHelpEvent help(QEvent::ToolTip, at, List().viewport()->mapToGlobal(at));
            QApplication::sendEvent(List().viewport(), &help);
        };
        askTipAt(2);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), ToQString(reply));
        askTipAt(0);
        // Qt hides a tooltip after a short delay, so this check waits, while the one for showing
        // it does not.
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void deleteRemovesOnlyTheSelectedRule() {
        for (const char16_t* phone : {u"1", u"2", u"3"}) App().Rules().AddRule({u"Hide", u"", u"", phone, u"AND"});
        Open();
        // The first row is selected on opening; without a selected row
        // Delete does nothing.
        QVERIFY(List().selectionModel()->isRowSelected(0, {}));
        // clearSelection leaves the current index where it was, so this shows that Delete goes by
        // the selection and not by the current row.
        List().selectionModel()->clearSelection();
        QTest::keyClick(&List(), Qt::Key_Delete);
        QCOMPARE(dialog_->Model().rowCount(), 3);
        List().setCurrentIndex(dialog_->Model().index(1, 0));
        QTest::keyClick(&List(), Qt::Key_Delete);
        QCOMPARE(Column(1), (QStringList{"1 ", "3 "}));
        Confirm();
        // The rules left keep their order, and both masks are 0 because no box was ticked.
        QCOMPARE(quilltest::ReadSettingsFile(u"Rules.dat"),
                 std::string("Hide|||1|AND||||||||||||0\nHide|||3|AND||||||||||||0\n"));
    }

    void theBoxesOpenOnTheCurrentProfileAndTheInitialFilter() {
        App().Rules().AddRule({u"Hide", u"", u"", u"1", u"AND"});
        App().Rules().AddRule({u"Store", u"", u"", u"2", u"AND", u"", u"SMS/A", u"Move after read"});
        // Positions count from 0: General, Home, Meeting, Outdoor, so 3 is Outdoor. The program is
        // already running, and the dialog takes the value when it opens.
        SetRegistryNum(u"CurrentProfile", 3);
        InitialRuleFilter = u"Store";
        Open();
        QCOMPARE(dialog_->ProfileBox().currentText(), QStringLiteral("Outdoor"));
        // Five profiles and the entry "All Profiles".
        QCOMPARE(dialog_->ProfileBox().count(), 6);
        QCOMPARE(dialog_->ActionBox().currentText(), QStringLiteral("Store"));
        QCOMPARE(Column(0), QStringList{"Store"});
        // A Store rule has two values, the folder and the time of the move, which fill columns 2
        // and 3; with this filter column 4 has nothing to show.
        QVERIFY(!List().isColumnHidden(3));
        QVERIFY(List().isColumnHidden(4));
        // The limit is 140 pixels at 96 dpi and grows with the screen: at 192 dpi it is 280.
        QVERIFY(List().columnWidth(3) <= 140 * List().logicalDpiX() / 96);
        SelectAction("All Rules");
        QCOMPARE(Column(0), (QStringList{"Hide", "Store"}));
    }

    // One Insert brings up two dialogs in turn, so both handlers are set before the key is
    // pressed. The action dialog comes after OK of the criteria dialog.
    void aStoreRuleThroughBothDialogs() {
        Open();
        SelectAction("Store");
        auto criteria = Answer<CriteriaDialog>([](CriteriaDialog& dialog) {
            // The device has no contact with this category, so the name is typed into the box
            // instead of chosen from it.
            dialog.CategoryBox().setEditText("Family");
            Press(dialog, "ok");
        });
        auto action = Answer<ActionDialog>([](ActionDialog& dialog) {
            QCOMPARE(dialog.findChild<QLabel*>("heading")->text(), QStringLiteral("Store Messages"));
            QCOMPARE(dialog.Description().text(), QStringLiteral("Category: Family "));
            // The button opens the folder picker where the build has one.
            QCOMPARE(dialog.findChild<QPushButton*>("selectFolder")->isEnabled(),
                     static_cast<bool>(StandardPickers().selectFolder));
            // Control gives the input of a value by its number as a plain QWidget. The cast is not
            // checked at run time and relies on Store having a line edit at 0 and a combo box at
            // 1.
            auto& methods = static_cast<QComboBox&>(dialog.Control(1));
            QCOMPARE(methods.currentText(), QStringLiteral("Immediately after receive"));
            QCOMPARE(methods.count(), 3);
            static_cast<QLineEdit&>(dialog.Control(0)).setText("SMS/Family");
            methods.setCurrentIndex(methods.findText("Move after read"));
            Press(dialog, "ok");
        });
        QTest::keyClick(&List(), Qt::Key_Insert);
        QVERIFY(action->Caught());
        QCOMPARE(Column(2), QStringList{"SMS/Family"});
        Confirm();
        // The typed category is the second field, the folder and the method follow the empty field
        // after AND, and the mask is 0 as the box was never ticked.
        QCOMPARE(quilltest::ReadSettingsFile(u"Rules.dat"),
                 std::string("Store|Family|||AND||SMS/Family|Move after read|||||||||0\n"));
    }

    // The rule has passed its criteria dialog when the second dialog is cancelled, so both the row
    // and the rule itself have to go, leaving nothing half made.
    void cancellingANewRulesActionDialogRemovesIt() {
        Open();
        SelectAction("Encrypt");
        auto criteria = Answer<CriteriaDialog>([](CriteriaDialog& dialog) {
            dialog.PhoneEdit().setText("9");
            Press(dialog, "ok");
        });
        auto action = Answer<ActionDialog>([](ActionDialog& dialog) { Press(dialog, "cancel"); });
        QTest::keyClick(&List(), Qt::Key_Insert);
        QVERIFY(action->Caught());
        QCOMPARE(dialog_->Model().rowCount(), 0);
        QCOMPARE(App().Rules().Count, DWORD{0});
    }

    // Qt Test runs the test once for each row, with init and cleanup around each run. The column
    // names and types must agree with the QFETCH lines of the test.
    void aRefusedOkKeepsTheDialogOpenWithTheInput_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("refused");  // the values that are refused
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("shown");    // the values the dialog then shows
        QTest::addColumn<QStringList>("taken");    // the values that are then taken
        QTest::addColumn<std::string>("line");     // Rules.dat after OK
        // The third value is needed because the second is "Custom text"; the same input with "Hi"
        // added is taken.
        QTest::newRow("custom text needed") << "Forward" << QStringList{"+1", "Custom text", ""}
                                            << "You must specify Custom text!"
                                            << QStringList{"+1", "Custom text", ""}
                                            << QStringList{"+1", "Custom text", "Hi"}
                                            << std::string("Forward|||7|AND||+1|Custom text|Hi||||||||0\n");
        // An empty delay is refused, but 0 is a delay: the next row saves it.
        QTest::newRow("no delay") << "Reply" << QStringList{"Busy", ""} << "You must specify Delay!"
                                  << QStringList{"Busy", ""} << QStringList{"Busy", "5"}
                                  << std::string("Reply|||7|AND||Busy|5|||||||||0\n");
        // The bar separates the fields in Rules.dat, so one inside a reply would push the fields
        // behind it out of place when the line is read.
        QTest::newRow("a bar in the reply") << "Reply" << QStringList{"Busy | later", "0"}
                                            << QString::fromUtf16(FIELD_SEPARATOR_REFUSED)
                                            << QStringList{"Busy | later", "0"} << QStringList{"Busy, later", "0"}
                                            << std::string("Reply|||7|AND||Busy, later|0|||||||||0\n");
        QTest::newRow("no tone") << "Tone" << QStringList{"", "Play once"} << "You must specify a Tone!"
                                 << QStringList{"", "Play once"} << QStringList{"\\Windows\\Alarm1.wav", "Repat 5 times"}
                                 << std::string("Tone|||7|AND||\\Windows\\Alarm1.wav|Repat 5 times|||||||||0\n");
    }

    void aRefusedOkKeepsTheDialogOpenWithTheInput() {
        QFETCH(QString, action);
        QFETCH(QStringList, refused);
        QFETCH(QString, message);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, taken);
        QFETCH(std::string, line);
        Open();
        SelectAction(action);
        auto criteria = Answer<CriteriaDialog>([](CriteriaDialog& dialog) {
            dialog.PhoneEdit().setText("7");
            Press(dialog, "ok");
        });
        QString caption, text;
        auto box = ModalCatcher::MessageBox(&caption, &text);
        auto answer = Answer<ActionDialog>([&](ActionDialog& dialog) {
            // The kind of input differs by action, so each value is offered to three casts, of
            // which the one that fits sets it. A combo box takes the exact text of an entry; any
            // other text leaves it empty.
            auto fill = [&](const QStringList& values) {
                for (int i = 0; i < values.size(); ++i) {
                    QWidget& control = dialog.Control(static_cast<std::size_t>(i));
                    if (auto* edit = qobject_cast<QLineEdit*>(&control)) edit->setText(values[i]);
                    if (auto* edit = qobject_cast<QPlainTextEdit*>(&control)) edit->setPlainText(values[i]);
                    if (auto* combo = qobject_cast<QComboBox*>(&control)) combo->setCurrentIndex(combo->findText(values[i]));
                }
            };
            // Reads as many inputs as `refused` has values, in the same order, so the result can
            // be compared with `shown`.
            auto read = [&] {
                QStringList values;
                for (int i = 0; i < refused.size(); ++i) {
                    QWidget& control = dialog.Control(static_cast<std::size_t>(i));
                    if (auto* edit = qobject_cast<QLineEdit*>(&control)) values << edit->text();
                    if (auto* edit = qobject_cast<QPlainTextEdit*>(&control)) values << edit->toPlainText();
                    if (auto* combo = qobject_cast<QComboBox*>(&control)) values << combo->currentText();
                }
                return values;
            };
            fill(refused);
            Press(dialog, "ok");
            // The message box opens and closes inside the press of OK, so its handler has already
            // run here, with the action dialog still open beneath it.
            QVERIFY(box->Caught());
            QVERIFY(dialog.isVisible());
            QCOMPARE(read(), shown);
            // The same dialog is filled again, so the second OK also shows that a refusal leaves
            // it usable.
            fill(taken);
            Press(dialog, "ok");
        });
        QTest::keyClick(&List(), Qt::Key_Insert);
        QVERIFY(answer->Caught());
        QCOMPARE(caption, QStringLiteral("Quillmoor"));
        QCOMPARE(text, message);
        Confirm();
        QCOMPARE(quilltest::ReadSettingsFile(u"Rules.dat"), line);
        // A second rule set, built after OK, has to hold the saved rule from the start; comparing
        // its texts with the live ones shows that writing and reading lose nothing.
        xRule loaded;
        QCOMPARE(loaded.Count, DWORD{1});
        QCOMPARE(loaded.Texts(0), App().Rules().Texts(0));
    }

    void theCriteriaDialogOffersThePhonesContacts() {
        platform::ContactRecord ann;
        ann[platform::ContactProperty::FirstName] = u"Ann";
        ann[platform::ContactProperty::LastName] = u"Kovács";
        // The dialog splits this text at the comma and sorts the parts, so it offers Family before
        // Work.
        ann[platform::ContactProperty::Categories] = u"Work, Family";
        ann[platform::ContactProperty::MobileTelephoneNumber] = u"+36 20 555 1234";
        CEOID oid = 0;
        QCOMPARE(platform::AddContact(ann, &oid), S_OK);
        Open();
        SelectAction("Blacklist");
        auto criteria = Answer<CriteriaDialog>([](CriteriaDialog& dialog) {
            QStringList categories, contacts;
            for (int i = 0; i < dialog.CategoryBox().count(); ++i) categories << dialog.CategoryBox().itemText(i);
            for (int i = 0; i < dialog.ContactBox().count(); ++i) contacts << dialog.ContactBox().itemText(i);
            QCOMPARE(categories, (QStringList{"All Category", "Family", "Work"}));
            QCOMPARE(contacts, (QStringList{"All Contact", "Ann Kovács"}));
            // Entry 0 is "All Contact", so 1 is Ann.
            dialog.ContactBox().setCurrentIndex(1);
            dialog.PhoneEdit().setText("555");
            Press(dialog, "ok");  // two criteria: refused
            QVERIFY(dialog.isVisible());
            // With the number gone the contact is the one criterion left, and the same dialog
            // accepts it.
            dialog.PhoneEdit().clear();
            Press(dialog, "ok");
        });
        QString text;
        // The caption is not wanted here, so its place is null.
        auto box = ModalCatcher::MessageBox(nullptr, &text);
        QTest::keyClick(&List(), Qt::Key_Insert);
        QVERIFY(criteria->Caught());
        QCOMPARE(text, QStringLiteral("You can give value only one of the following: Category, Contact, Number!"));
        // Without the tick the rule belongs to no profile and the engine would not match it.
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, CheckBoxPoint(List(), 0));
        Confirm();
        // The engine names the contact as the dialog did: the rule matches her.
        QVERIFY(Match("+36205551234", "hi").starts_with("Blacklist|"));
    }

    void theToneDialogPlaysAndStops() {
        App().Rules().AddRule({u"Tone", u"", u"", u"1", u"AND", u"", u"\\Windows\\Alarm1.wav", u"Play once"});
        Open();
        // Editing this rule starts with its action dialog, so no handler for a criteria dialog is
        // set. A Hide rule opens its criteria dialog at the same tap.
        auto action = Answer<ActionDialog>([](ActionDialog& dialog) {
            QCOMPARE(dialog.findChild<QPushButton*>("selectTone")->isEnabled(),
                     static_cast<bool>(StandardPickers().selectTone));
            QCOMPARE(static_cast<QComboBox&>(dialog.Control(1)).count(), 5);
            Press(dialog, "play");
            Press(dialog, "stop");
            Press(dialog, "cancel");
        });
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, CellPoint(List(), 0, 1));
        QVERIFY(action->Caught());
        std::vector<std::string> sounds = platform::ReadJournalLines("sounds.jsonl");
        // Play and stop write one line each to the journal: the first names the wave file, the
        // second has null in place of a sound.
        QCOMPARE(sounds.size(), std::size_t{2});
        QVERIFY(sounds[0].find("Alarm1.wav") != std::string::npos);
        QVERIFY(sounds[1].find("null") != std::string::npos);
        QCOMPARE(App().Rules().Count, DWORD{1});  // Cancel of an existing rule keeps it
    }

    void selectToneFillsTheFieldAndCancelKeepsIt() {
        // The device keeps its files below "fs", so this file is \Windows\chime.wav to the
        // program. It has to exist before the chooser lists the tones.
        std::filesystem::path wave = device_->Root() / "fs" / "Windows" / "chime.wav";
        std::filesystem::create_directories(wave.parent_path());
        std::ofstream(wave) << "RIFF";
        App().Rules().AddRule({u"Tone", u"", u"", u"1", u"AND", u"", u"\\Windows\\Alarm1.wav", u"Play once"});
        Open();
        // Filled inside the handler while the dialog is open and compared after it has closed.
        QString afterCancel, afterOk;
        auto action = Answer<ActionDialog>([&](ActionDialog& dialog) {
            auto& path = static_cast<QLineEdit&>(dialog.Control(0));
            // Each press of the button opens a new chooser and needs a handler set just before it.
            // The first one rejects, which must leave the old path in the field.
            auto cancelled = Answer<ToneChooser>([](ToneChooser& chooser) { chooser.reject(); });
            Press(dialog, "selectTone");
            afterCancel = path.text();
            auto chosen = Answer<ToneChooser>([](ToneChooser& chooser) {
                QList<QTreeWidgetItem*> rows = chooser.List().findItems("chime.wav", Qt::MatchExactly, 0);
                // A file that is not listed gives an empty result; first() is then not called, and
                // the comparison of afterOk reports the failure.
                if (!rows.isEmpty()) chooser.List().setCurrentItem(rows.first());
                chooser.OkButton()->click();
            });
            Press(dialog, "selectTone");
            afterOk = path.text();
            Press(dialog, "cancel");
        });
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, CellPoint(List(), 0, 1));
        QVERIFY(action->Caught());
        QCOMPARE(afterCancel, QStringLiteral("\\Windows\\Alarm1.wav"));
        QCOMPARE(afterOk, QStringLiteral("\\Windows\\chime.wav"));
    }

    void theMainWindowsCommandOpensTheRuleOrganizer() {
        QVERIFY(program_->Window()->CommandAvailable(IDM_ORGANIZE_RULES));
        // Set before the command, which opens the dialog; OK without any change is enough to close
        // it.
        auto organizer = Answer<RuleOrganizerDialog>([](RuleOrganizerDialog& dialog) { Press(dialog, "ok"); });
        program_->Window()->Command(IDM_ORGANIZE_RULES);
        QVERIFY(organizer->Caught());
    }
};

QTEST_MAIN(RuleOrganizerDialogTest)
#include "RuleOrganizerDialogTest.moc"
