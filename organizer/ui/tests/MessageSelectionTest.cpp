// The message selection and the folder picker on a device of their own:
// check boxes tapped as the user taps them, folders created in place, and
// the main window's "by Selection" commands with the real engine, whose own
// commands give the reference for backup and export.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/DataFiles.h"
#include "foundation/Settings.h"
#include "organizer/CommandIds.h"
#include "organizer/CountSuffix.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/FolderPicker.h"
#include "organizer/ui/MessageSelectionDialog.h"
#include "organizer/ui/OrganizerProgram.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/tests/support/OrganizerTestDevice.h"
#include "platform/device/FileSystem.h"
#include "store/Session.h"
#include "testsupport/operations/OperationsFixture.h"

using quilltest::ModalCatcher;
using quilltest::OrganizerTestDevice;

namespace {

// The number is "+36" and one "1" for each character of the sender's name, so Mum gets +36111
// while Anna, Bela and Cili share +361111. Tests therefore tell messages apart by name and
// subject, not by number.
opstest::SampleMessage Sms(std::u16string subject, std::u16string sender) {
    opstest::SampleMessage message;
    message.subject = std::move(subject);
    message.senderName = sender;
    message.senderEmail = u"+36" + std::u16string(sender.size(), u'1');
    message.size = 160;
    return message;
}

// The index whose label, without its count, is `name`, under `parent`.
QModelIndex Find(const QAbstractItemModel& model, const QStringList& path) {
    // An invalid index stands for the model's root, so the walk starts at the stores and goes down
    // one level for each name in the path.
    QModelIndex parent;
    for (const QString& name : path) {
        QModelIndex found;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            QModelIndex child = model.index(row, 0, parent);
            QString label = child.data().toString();
            // The label matches with its count stripped or as it stands, so "Friends" finds
            // "Friends (0)" and "Anna [one]" finds a message. The loop does not stop at a match:
            // among equal labels the last row wins.
            if (ToQString(StripCountSuffix(FromQString(label))) == name || label == name) found = child;
        }
        // A missing step ends the walk with an invalid index. Going on with it would restart the
        // search at the root and could find a like-named item elsewhere.
        if (!found.isValid()) return {};
        parent = found;
    }
    return parent;
}

// Taps the check box of the item at `path` with the keyboard, as the user
// does with the space bar.
void Tap(QTreeView& view, const QStringList& path) {
    QModelIndex index = Find(*view.model(), path);
    QVERIFY2(index.isValid(), qPrintable(path.join('/')));
    // The view toggles its current item on Space, so the item must be made current before the key
    // is sent.
    view.setCurrentIndex(index);
    QTest::keyClick(&view, Qt::Key_Space);
}

// Gives one letter per check state, so that the states of a whole tree can be compared as one
// short string such as "pcccccuu".
QString StateLetter(const QModelIndex& index) {
    switch (index.data(Qt::CheckStateRole).value<Qt::CheckState>()) {
        case Qt::Unchecked: return QStringLiteral("u");
        case Qt::Checked: return QStringLiteral("c");
        case Qt::PartiallyChecked: return QStringLiteral("p");
    }
    return QStringLiteral("?");
}

// Answers the next open QMenu by choosing its action `text`.
class MenuChooser {
public:
    // Looks for an open popup menu every 10 ms. The timer keeps firing in a nested event loop, so
    // the chooser also works while the code that opened the menu is waiting for it. It must be
    // created before the menu is asked for and live until Chosen() is true.
    explicit MenuChooser(const QString& text) {
        QObject::connect(&timer_, &QTimer::timeout, [this, text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || !menu->isVisible()) return;
            for (QAction* action : menu->actions()) {
                if (action->text() != text) continue;
                // The flag is set and the timer stopped before the key goes out: the chosen action
                // may process events, and another tick in there would choose a second time.
                chosen_ = true;
                timer_.stop();
                // Return triggers the menu's active action, so the one wanted is made active
                // first.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        });
        timer_.start(10);
    }
    bool Chosen() const { return chosen_; }

private:
    QTimer timer_;
    bool chosen_ = false;
};

// Reads a directory tree into a map from relative path to content. Keys relative to `root` let the
// trees of two different directories be compared name by name.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    // The directory iterator would throw on a missing root; an empty map lets the caller report
    // the absence with a check of its own.
    if (!std::filesystem::exists(root)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        files[std::filesystem::relative(entry.path(), root).string()] = opstest::ReadHostFile(entry.path());
    }
    return files;
}

}  // namespace

// Runs each test on a fresh device, in one of two ways. The dialog tests set `store_` as the
// program's store, add messages and open a dialog over a tree read from it. The program tests call
// StartProgram instead and send commands to the main window, with modal catchers answering what it
// shows. Either way the store must be ready before messages are added, and the messages must be
// there before the tree is read.
class MessageSelectionTest : public QObject {
    Q_OBJECT

private:
    // Created first and released last, since the stores, dialogs and program of a test all work on
    // it.
    std::unique_ptr<OrganizerTestDevice> device_;

    // ---- The dialogs on their own, over the test's own store access ----
    std::unique_ptr<xStore> store_;
    // The tree and its walker are members because OpenSelection returns a dialog built on them; as
    // locals they would be gone before the dialog is used.
    std::unique_ptr<SelectionTree> tree_;
    std::unique_ptr<xTreeSelect> select_;

    // Messages only in folders without subfolders: a folder's messages and
    // its subfolders' are then met in the same order by every walk.
    void AddFlatMessages() {
        // Adds three messages, two in Inbox and one in Sent Items, which is the count the backup
        // and export answers must name.
        IMAPISession* session = SessionLogon();
        opstest::AddMessage(session, u"SMS/Inbox", Sms(u"one", u"Anna"));
        opstest::AddMessage(session, u"SMS/Inbox", Sms(u"two", u"Bela"));
        opstest::AddMessage(session, u"SMS/Sent Items", Sms(u"four", u"Cili"));
        SessionLogoff(session);
    }

    // Adds four messages, three of them in or below Inbox. Family gives the tests a folder with a
    // parent that holds messages too, so that check states have to pass through more than one
    // level.
    void AddMessages() {
        IMAPISession* session = SessionLogon();
        opstest::AddMessage(session, u"SMS/Inbox", Sms(u"one", u"Anna"));
        opstest::AddMessage(session, u"SMS/Inbox", Sms(u"two", u"Bela"));
        opstest::AddMessage(session, u"SMS/Inbox/Family", Sms(u"three", u"Mum"));
        opstest::AddMessage(session, u"SMS/Sent Items", Sms(u"four", u"Cili"));
        SessionLogoff(session);
    }

    // Reads the stores into a new tree and shows the dialog over it. Messages added later are not
    // in that tree, so callers add theirs first.
    std::unique_ptr<MessageSelectionDialog> OpenSelection(std::u16string_view operation) {
        tree_ = std::make_unique<SelectionTree>();
        select_ = std::make_unique<xTreeSelect>(*tree_, 1, operation);
        select_->GetStores();
        auto dialog = std::make_unique<MessageSelectionDialog>(nullptr, *tree_, *select_);
        // The tester watches the model for as long as the dialog lives, which owns it, and turns
        // any breach of the item model rules into a test failure.
        new QAbstractItemModelTester(&dialog->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     dialog.get());
        dialog->show();
        dialog->activateWindow();
        // QVERIFY leaves its function with a plain `return;`, which does not compile where a value
        // is returned. The lambda takes that return: a failure is recorded and the function goes
        // on.
        [&] { QVERIFY(QTest::qWaitForWindowActive(dialog.get())); }();
        // Items under a collapsed parent have no rectangle in the view, and the mouse tests need
        // one to aim at.
        dialog->View().expandAll();
        return dialog;
    }

    // Folders of the store below `path`, read afresh.
    QStringList FoldersBelow(const QStringList& path) {
        // A separate tree read from the store shows what was really created there, whatever the
        // dialog's own model displays.
        SelectionTree fresh;
        xTreeSelect walk(fresh, 0, u"");
        walk.GetStores();
        TreeItem item = NO_TREE_ITEM;
        for (const QString& name : path) {
            TreeItem found = NO_TREE_ITEM;
            for (TreeItem child : fresh.Children(item)) {
                if (ToQString(fresh.GetItemLabel(child)) == name) found = child;
            }
            // The marker keeps a path that does not exist apart from a folder without subfolders,
            // which gives an empty list.
            if (found == NO_TREE_ITEM) return {QStringLiteral("<missing>")};
            item = found;
        }
        QStringList names;
        for (TreeItem child : fresh.Children(item)) names << ToQString(fresh.GetItemLabel(child));
        return names;
    }

    // Creates a folder named `typed` under the item at `parent` through the
    // context menu, asked for by pressing and holding (or a right click).
    void CreateFolderThroughTheMenu(StoreTreeDialog& dialog, const QStringList& parent, const QString& typed,
                                    bool hold) {
        // Plays the whole sequence: open the menu at the parent, choose the entry, type the name
        // in the editor and wait until the tree is done with it. The parent must be visible in the
        // view, as the press is aimed at its rectangle.
        QModelIndex under = Find(dialog.Model(), parent);
        QVERIFY(under.isValid());
        QPoint position = dialog.View().visualRect(under).center();
        // The chooser has to be polling before the menu opens, because the right click below may
        // not return until the menu is closed.
        MenuChooser chooser(QStringLiteral("Create Folder"));
        if (hold) {
            // The button is pressed and not released: the wait for the chooser runs the event loop
            // while the press is held, and the release comes only after the menu has been
            // answered.
            QTest::mousePress(dialog.View().viewport(), Qt::LeftButton, {}, position);
        } else {
            // The event carries the position twice, in the viewport's coordinates and in the
            // screen's, as a real right click would.
            QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                                    dialog.View().viewport()->mapToGlobal(position));
            QApplication::sendEvent(dialog.View().viewport(), &event);
        }
        QTRY_VERIFY(chooser.Chosen());
        if (hold) QTest::mouseRelease(dialog.View().viewport(), Qt::LeftButton, {}, position);
        QLineEdit* editor = nullptr;
        // Item views create their editors as children of the viewport. The search is repeated,
        // with the assignment inside the condition, until the editor both exists and is visible.
        QTRY_VERIFY((editor = dialog.View().viewport()->findChild<QLineEdit*>()) != nullptr && editor->isVisible());
        QCOMPARE(editor->text(), QStringLiteral("New Folder"));
        QVERIFY(dialog.Folders().LabelEditActive());
        // With the default label selected, the typed name replaces it instead of being added to
        // it.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // Return can be handled before the folder is settled; callers compare rows and stores
        // right afterwards, so the wait belongs here.
        QTRY_VERIFY(!dialog.Folders().NewFolderPending());
    }

    // ---- The main window with the real engine ----
    std::unique_ptr<OrganizerProgram> program_;

    // Brings up the main window and waits until it is on screen. It takes the place of setting
    // `store_`, so a test uses one or the other.
    void StartProgram() {
        program_ = std::make_unique<OrganizerProgram>(StandardDialogs());
        QVERIFY(program_->Start());
        QVERIFY(QTest::qWaitForWindowExposed(program_->Window()));
    }

    // Runs "by Selection" command `id`: `check` taps the check boxes in the
    // dialog, then OK. Returns the answer shown.
    QString RunSelection(DWORD id, const std::function<void(MessageSelectionDialog&)>& check) {
        // Both catchers are in place before the command is sent, since it opens the dialog and
        // then the message box on its own, with no point between them where the test could step
        // in. The box's text is written through the pointers given here.
        QString caption, text;
        auto answer = ModalCatcher::MessageBox(&caption, &text);
        bool sawDialog = false;
        ModalCatcher selection([&](QDialog& dialog) {
            auto* shown = qobject_cast<MessageSelectionDialog*>(&dialog);
            // The catcher can be offered any modal dialog. False declines one that is not the
            // selection, such as the message box meant for `answer`.
            if (shown == nullptr) return false;
            sawDialog = true;
            // This dialog is opened by the program, not by OpenSelection, so its tree is expanded
            // here before `check` works in it.
            shown->View().expandAll();
            check(*shown);
            shown->OkButton()->click();
            return true;
        });
        program_->Window()->Command(id);
        // Without this check a command that skipped the dialog and went straight to an answer
        // could pass for a selection.
        [&] { QVERIFY(sawDialog); }();
        [&] { QVERIFY(answer->Caught()); }();
        [&] { QCOMPARE(caption, QStringLiteral("Quillmoor")); }();
        return text;
    }

    // For commands that ask nothing beforehand: the one box expected is the answer, whose text is
    // returned.
    QString RunEngine(DWORD id) {
        QString caption, text;
        auto answer = ModalCatcher::MessageBox(&caption, &text);
        program_->Window()->Command(id);
        [&] { QVERIFY(answer->Caught()); }();
        return text;
    }

    // The messages `quillphone list --json` shows in each folder.
    std::map<QString, int> CountsByFolder() {
        // Counts through the command line tool rather than the test's own store access, so the
        // result is what another program sees. Folders without messages have no entry in the map.
        quilltest::ToolResult listed = device_->Run("quillphone", {"list", "--json"});
        std::map<QString, int> counts;
        QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(listed.out));
        for (const QJsonValue& message : document.array()) counts[message[QStringLiteral("folder")].toString()]++;
        return counts;
    }

private slots:
    // The two globals outlive a test, as all tests run in one process; a path or operation left by
    // the last one must not reach the next.
    void init() {
        device_ = std::make_unique<OrganizerTestDevice>();
        SelectionOperation.clear();
        SelectedPath.clear();
    }

    // Runs after failed tests too, so each member may be unset. The order is users before what
    // they use: the program ends first, the walker goes before its tree, and the device goes last.
    void cleanup() {
        if (program_) program_->End();
        program_.reset();
        select_.reset();
        tree_.reset();
        // The program's store is unset before the object is freed, so that no pointer to a deleted
        // store stays behind.
        if (store_) SetProgramStore(nullptr);
        store_.reset();
        device_.reset();
    }

    // Each row gives taps in order and the expected states afterwards, one letter per item: c
    // checked, p partly checked, u unchecked.
    void checkBoxTaps_data() {
        QTest::addColumn<QList<QStringList>>("taps");
        // SMS, Inbox, Family, three, one, two, Sent Items, four
        QTest::addColumn<QString>("states");
        // The tap on Inbox reaches Family, its message and Inbox's own two. SMS is only partly
        // checked, because Sent Items stays unchecked.
        QTest::newRow("folder checks all below") << QList<QStringList>{{"SMS", "Inbox"}} << "pcccccuu";
        // Family holds this one message and so becomes fully checked, while Inbox and SMS, which
        // hold others, become partly checked.
        QTest::newRow("one message") << QList<QStringList>{{"SMS", "Inbox", "Family", "Mum [three]"}}
                                     << "ppccuuuu";
        // Taking out "one" turns Inbox from checked to partly checked and leaves "two" and Family
        // as they were.
        QTest::newRow("one unchecked under a checked folder")
            << QList<QStringList>{{"SMS", "Inbox"}, {"SMS", "Inbox", "Anna [one]"}} << "ppccucuu";
        // A tap on a partly checked folder clears it rather than completing it, so "two" is
        // unchecked again and nothing stays checked above it.
        QTest::newRow("partly checked folder unchecks")
            << QList<QStringList>{{"SMS", "Inbox", "Bela [two]"}, {"SMS", "Inbox"}} << "uuuuuuuu";
        QTest::newRow("checked store unchecks") << QList<QStringList>{{"SMS"}, {"SMS"}} << "uuuuuuuu";
        // The store's empty folders stay unchecked.
        QTest::newRow("empty folders keep the store partly checked")
            << QList<QStringList>{{"SMS", "Inbox"}, {"SMS", "Sent Items", "Cili [four]"}} << "pccccccc";
    }

    void checkBoxTaps() {
        // The taps run one after another and the states are read once at the end, so a row can
        // test how a later tap changes what an earlier one did.
        QFETCH(QList<QStringList>, taps);
        QFETCH(QString, states);
        store_ = std::make_unique<xStore>();
        SetProgramStore(store_.get());
        AddMessages();
        auto dialog = OpenSelection(u"Backup");
        for (const QStringList& tap : taps) Tap(dialog->View(), tap);
        QString shown;
        // The order must be the one the letters are written in: Family and its message stand
        // before Inbox's own messages.
        const QList<QStringList> order{{"SMS"},
                                       {"SMS", "Inbox"},
                                       {"SMS", "Inbox", "Family"},
                                       {"SMS", "Inbox", "Family", "Mum [three]"},
                                       {"SMS", "Inbox", "Anna [one]"},
                                       {"SMS", "Inbox", "Bela [two]"},
                                       {"SMS", "Sent Items"},
                                       {"SMS", "Sent Items", "Cili [four]"}};
        for (const QStringList& path : order) shown += StateLetter(Find(dialog->Model(), path));
        QCOMPARE(shown, states);
    }

    void mouseClickOnAPartlyCheckedFolderUnchecksIt() {
        store_ = std::make_unique<xStore>();
        SetProgramStore(store_.get());
        AddMessages();
        auto dialog = OpenSelection(u"Backup");
        // Finds the check box by asking the view's style, as a click elsewhere on the row would
        // not toggle it. The option needs the row's rectangle and the check indicator feature, or
        // the style has no box to place.
        auto clickCheckBox = [&](const QStringList& path) {
            QModelIndex index = Find(dialog->Model(), path);
            QStyleOptionViewItem option;
            option.initFrom(&dialog->View());
            option.rect = dialog->View().visualRect(index);
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
            QRect box = dialog->View().style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option,
                                                               &dialog->View());
            QTest::mouseClick(dialog->View().viewport(), Qt::LeftButton, {}, box.center());
        };
        clickCheckBox({"SMS", "Inbox", "Anna [one]"});
        // This index is used again after the second click; changing check states moves no rows, so
        // it stays valid.
        QModelIndex inbox = Find(dialog->Model(), {"SMS", "Inbox"});
        QCOMPARE(inbox.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);
        clickCheckBox({"SMS", "Inbox"});
        QCOMPARE(inbox.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        // The clearing must go both ways, down to the message clicked first and up to the store.
        QCOMPARE(Find(dialog->Model(), {"SMS", "Inbox", "Anna [one]"}).data(Qt::CheckStateRole).value<Qt::CheckState>(),
                 Qt::Unchecked);
        QCOMPARE(Find(dialog->Model(), {"SMS"}).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    }

    void newFolderByPressAndHold() {
        store_ = std::make_unique<xStore>();
        SetProgramStore(store_.get());
        AddMessages();
        auto dialog = OpenSelection(u"Backup");
        CreateFolderThroughTheMenu(*dialog, {"SMS", "Inbox"}, QStringLiteral("Friends"), true);
        QModelIndex added = Find(dialog->Model(), {"SMS", "Inbox", "Friends"});
        QVERIFY(added.isValid());
        // The label in the selection has a count from the start, though the folder was typed
        // without one; Find strips it, so the full text is compared here.
        QCOMPARE(added.data().toString(), QStringLiteral("Friends (0)"));
        QCOMPARE(added.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
        // The row in the model is not enough: the folder must also be in the store.
        QVERIFY(FoldersBelow({"SMS", "Inbox"}).contains(QStringLiteral("Friends")));
    }

    void duplicateNewFolderCreatesNothing_data() {
        QTest::addColumn<QString>("typed");
        // The existing folder is "Inbox" and its label carries a count, so the clash shows only
        // when both case and count are left out of the comparison.
        QTest::newRow("a sibling ignoring case and count") << "inbox";
        QTest::newRow("the default label") << "NEW FOLDER";
        QTest::newRow("empty") << "";
    }

    void duplicateNewFolderCreatesNothing() {
        QFETCH(QString, typed);
        store_ = std::make_unique<xStore>();
        SetProgramStore(store_.get());
        AddMessages();
        auto dialog = OpenSelection(u"Backup");
        // The store's folders and the model's rows are both recorded before the attempt. Comparing
        // both afterwards shows that no folder was made and that the row being edited was taken
        // away again.
        const QStringList before = FoldersBelow({"SMS"});
        const int rows = dialog->Model().rowCount(Find(dialog->Model(), {"SMS"}));
        CreateFolderThroughTheMenu(*dialog, {"SMS"}, typed, false);
        QCOMPARE(dialog->Model().rowCount(Find(dialog->Model(), {"SMS"})), rows);
        QCOMPARE(FoldersBelow({"SMS"}), before);
    }

    void folderPickerLeavesTheFolderPath() {
        store_ = std::make_unique<xStore>();
        SetProgramStore(store_.get());
        AddMessages();
        IMAPISession* session = SessionLogon();
        // This message gives the device a "Hided" store, so the test can show that the picker
        // lists hidden folders too.
        opstest::AddMessage(session, u"Hided/SMS/Inbox", Sms(u"hidden", u"Dora"));
        SessionLogoff(session);
        // Declared before the picker, so that they are destroyed after it.
        SelectionTree tree;
        xTreeSelect select(tree, 0, u"");
        select.GetStores();
        FolderPicker picker(nullptr, tree);
        new QAbstractItemModelTester(&picker.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest, &picker);
        picker.show();
        picker.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
        picker.View().expandAll();
        // The picker's labels carry no count, so the text is the bare folder name.
        QCOMPARE(Find(picker.Model(), {"Hided", "SMS", "Inbox"}).data().toString(), QStringLiteral("Inbox"));
        CreateFolderThroughTheMenu(picker, {"SMS", "Inbox"}, QStringLiteral("Work"), false);
        // The new folder becomes the current item, which is why OK can follow at once and choose
        // it.
        QCOMPARE(picker.View().currentIndex(), Find(picker.Model(), {"SMS", "Inbox", "Work"}));
        picker.OkButton()->click();
        QVERIFY(picker.Chosen());
        // The choice is handed over in a global, as the path from the store down with slashes
        // between the names.
        QCOMPARE(ToQString(SelectedPath), QStringLiteral("SMS/Inbox/Work"));
        QVERIFY(FoldersBelow({"SMS", "Inbox"}).contains(QStringLiteral("Work")));
    }

    void hideBySelectionWithNothingChecked() {
        StartProgram();
        AddMessages();
        // With nothing checked the command still runs through to its answer, with a count of 0.
        QCOMPARE(RunSelection(IDM_HIDE_BYSELECTION, [](MessageSelectionDialog&) {}),
                 QStringLiteral("0 messages hided successfully."));
        // The engine's store watch is on again: reading a message of a "Move
        // after read" rule moves it.
        device_->WriteRules("Store|||+3620111|AND||SMS/Read|Move after read|||||||||1\n");
        QCOMPARE(device_->Run("quillctl", {"command", "CACHE_REFRESH"}).exitCode, 0);
        IMAPISession* session = SessionLogon();
        opstest::SampleMessage watched = Sms(u"watched", u"Eva");
        // Sms would give Eva the number +36111; the rule is for +3620111, so the number is
        // replaced before the message is added.
        watched.senderEmail = u"+3620111";
        opstest::Bytes id = opstest::AddMessage(session, u"SMS/Inbox", watched);
        SessionLogoff(session);
        QString hex;
        // The id is passed as text with two hex digits per byte. The zero padding matters: a byte
        // of 10 must be "0a", as a lone "a" would shift all the digits after it.
        for (BYTE byte : id) hex += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
        quilltest::ToolResult read = device_->Run("quillphone", {"read", hex.toStdString()});
        QVERIFY2(read.exitCode == 0, read.err.c_str());
        // The move may come some time after the read command has returned, so the count is polled
        // for up to 20 seconds. Until the folder has a message the lookup gives 0.
        QTRY_COMPARE_WITH_TIMEOUT(CountsByFolder()[QStringLiteral("SMS/Read")], 1, 20000);
    }

    void checkedFolderHidesExactlyItsMessages() {
        StartProgram();
        AddMessages();
        QCOMPARE(RunSelection(IDM_HIDE_BYSELECTION,
                              [](MessageSelectionDialog& dialog) { Tap(dialog.View(), {"SMS", "Inbox"}); }),
                 QStringLiteral("3 messages hided successfully."));
        // Comparing the whole map also shows that nothing stayed in SMS/Inbox and that Sent Items
        // was left alone. Hidden messages keep their folder path below "Hided".
        std::map<QString, int> counts = CountsByFolder();
        QCOMPARE(counts, (std::map<QString, int>{
                             {"Hided/SMS/Inbox", 2}, {"Hided/SMS/Inbox/Family", 1}, {"SMS/Sent Items", 1}}));
        // And back with Unhide by Selection, which shows only the "Hided" store.
        QCOMPARE(RunSelection(IDM_UNHIDE_BYSELECTION,
                              [](MessageSelectionDialog& dialog) {
                                  QCOMPARE(dialog.Model().rowCount(), 1);
                                  Tap(dialog.View(), {"Hided", "SMS", "Inbox", "Family"});
                              }),
                 QStringLiteral("1 messages unhided successfully."));
        // Family's message is back under its old path, without the "Hided" prefix.
        QCOMPARE(CountsByFolder()[QStringLiteral("SMS/Inbox/Family")], 1);
    }

    void selectionMatchesTheEnginesOwnCommand_data() {
        QTest::addColumn<uint>("bySelection");
        QTest::addColumn<uint>("all");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("answer");
        // The ids are cast because a value's type must be exactly that of its column, here uint.
        QTest::newRow("Backup") << uint(IDM_BACKUP_BYSELECTION) << uint(IDM_BACKUP_ALL) << "smsBackup"
                                << "Message backup was successfull. (3 messages)";
        QTest::newRow("Export") << uint(IDM_EXPORT_BYSELECTION) << uint(IDM_EXPORT_ALL) << "smsExport"
                                << "3 messages exported successfully.";
    }

    void selectionMatchesTheEnginesOwnCommand() {
        QFETCH(uint, bySelection);
        QFETCH(uint, all);
        QFETCH(QString, directory);
        QFETCH(QString, answer);
        StartProgram();
        AddFlatMessages();
        // A tap on the store checks all three messages, the same set the engine's own command
        // works on.
        QCOMPARE(RunSelection(bySelection, [](MessageSelectionDialog& dialog) { Tap(dialog.View(), {"SMS"}); }),
                 answer);
        std::u16string part = FromQString(directory);
        // The files are read into memory before the second run, and a check that there are some
        // keeps two empty results from passing as equal.
        auto selected = FilesUnder(platform::HostPath(OutputDir() + u"\\" + part));
        QVERIFY(!selected.empty());
        // The engine's own command for the same messages, into a second
        // output directory.
        MyCreateDir(u"\\Second", u"", u"");
        MyCreateDir(u"\\Second", part, u"");
        // From here on the output goes to the second directory, so the engine's files do not mix
        // with those of the selection.
        SetRegistryStr(u"OutputDir", u"\\Second");
        QCOMPARE(RunEngine(all), answer);
        auto engines = FilesUnder(platform::HostPath(u"\\Second\\" + part));
        // Equal counts, together with each name being found on the other side, mean that both runs
        // wrote the same set of files.
        QCOMPARE(selected.size(), engines.size());
        for (const auto& [name, content] : selected) {
            // Looked up before the content is read, since operator[] would add an empty entry for
            // a missing name and report a difference in content instead.
            QVERIFY2(engines.contains(name), name.c_str());
            QVERIFY2(engines[name] == content, name.c_str());
        }
    }
};

// Supplies main() with an application object and runs the private slots as tests; a slot whose
// name ends in _data fills the rows for the test it is named after.
QTEST_MAIN(MessageSelectionTest)
#include "MessageSelectionTest.moc"
