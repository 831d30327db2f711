// The organizer with keys alone: in the rule organizer a Hide rule is made,
// ticked, deleted and the organizer left, each by a key sent to whatever has
// the focus, as a user without a mouse would; the menu bar opens with its
// mnemonics, every context menu opened by the menu key has its first entry
// active, and the tray's profile menu is reached from the menu bar.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "foundation/Settings.h"
#include "organizer/OrganizerState.h"
#include "organizer/ui/FolderPicker.h"
#include "organizer/ui/OrganizerProgram.h"
#include "organizer/ui/ProfileOrganizerDialog.h"
#include "organizer/ui/RuleOrganizerDialog.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/RuleRowsModel.h"
#include "organizer/ui/tests/support/RuleDialogDriving.h"
#include "organizer/xTreeSelect.h"
#include "testsupport/SettingsFiles.h"

using quilltest::Answer;
using quilltest::OrganizerTestDevice;

namespace {

// A key to the widget that has the focus, as the window system delivers it.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(focus != nullptr, "nothing has the focus");
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}

// Waits (20 seconds at most) until the focus widget is in `window`.
bool FocusWithin(QWidget& window) {
    return QTest::qWaitFor(
        [&window] {
            QWidget* focus = QApplication::focusWidget();
            return focus != nullptr && focus->window() == &window;
        },
        20000);
}

// Tab until the focus is on the widget named `name` (at most 20 presses).
bool TabTo(const QString& name) {
    for (int press = 0; press < 20; ++press) {
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && focus->objectName() == name) return true;
        if (focus == nullptr) return false;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return false;
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OrganizerTestDevice> device_;
    std::unique_ptr<OrganizerProgram> program_;

private slots:
    void init() {
        device_ = std::make_unique<OrganizerTestDevice>();
        device_->WriteRules("Hide|||111|AND||||||||||||0\n");
        InitialRuleFilter = u"Hide";
        program_ = std::make_unique<OrganizerProgram>(StandardDialogs());
        QVERIFY(program_->Start());
        QVERIFY(QTest::qWaitForWindowActive(program_->Window()));
    }

    void cleanup() {
        if (program_) program_->End();
        program_.reset();
        device_.reset();
    }

    void aHideRuleIsMadeTickedDeletedAndTheOrganizerLeftWithKeysAlone() {
        RuleOrganizerDialog dialog(program_->Window(), program_->App());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The list has the focus with its first row current and marked.
        QTRY_COMPARE(QApplication::focusWidget(), &dialog.List());
        QVERIFY(dialog.List().selectionModel()->isRowSelected(0, {}));

        bool typed = false;
        auto criteria = Answer<CriteriaDialog>([&](CriteriaDialog& shown) {
            // A dialog the keys cannot reach is closed, and the test fails.
            // The window system reports the editor active a moment before
            // Qt has moved the focus widget into it (until then the keys
            // would still go to the organizer's list), so the wait is for
            // the focus itself.
            if (!QTest::qWaitForWindowActive(&shown, 20000) || !FocusWithin(shown) || !TabTo(QStringLiteral("phone"))) {
                shown.reject();
                return;
            }
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("555"));
            typed = true;
            Key(Qt::Key_Return);  // the default button: OK
        });
        Key(Qt::Key_Insert);
        QVERIFY(criteria->Caught());
        QVERIFY(typed);
        xRule& rules = program_->App().Rules();
        QCOMPARE(rules.Count, DWORD{2});
        QCOMPARE(ToQString(rules.Phone[1]), QStringLiteral("555"));

        // The new rule's row is the marked one: Space ticks it in the shown
        // profile, Delete removes it and leaves the other rule alone. (The
        // window system gives the organizer its focus back a moment after
        // the editor closed.)
        QTRY_COMPARE(QApplication::focusWidget(), &dialog.List());
        QCOMPARE(dialog.List().selectionModel()->selectedRows().value(0).row(), 1);
        Key(Qt::Key_Space);
        QCOMPARE(rules.Profiles[1], DWORD{1} << CurrentProfile());
        QCOMPARE(rules.Profiles[0], DWORD{0});
        Key(Qt::Key_Delete);
        QCOMPARE(rules.Count, DWORD{1});
        QCOMPARE(ToQString(rules.Phone[0]), QStringLiteral("111"));

        QVERIFY(TabTo(QStringLiteral("ok")));
        Key(Qt::Key_Space);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(quilltest::ReadSettingsFile(u"Rules.dat"), std::string("Hide|||111|AND||||||||||||0\n"));
    }

    // Every context menu of the organizer, opened by the menu key, has its
    // first entry active, so that Return would pick it at once.
    void theMenuKeyOpensEachContextMenuWithItsFirstEntryActive_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("first");
        QTest::newRow("rule organizer") << "rules" << "Create Rule";
        QTest::newRow("profile organizer") << "profiles" << "Create Profile";
        QTest::newRow("folder picker") << "folders" << "Create Folder";
    }

    void theMenuKeyOpensEachContextMenuWithItsFirstEntryActive() {
        QFETCH(QString, dialog);
        QFETCH(QString, first);
        SelectionTree tree;
        xTreeSelect(tree, 0, u"").GetStores();
        std::unique_ptr<QDialog> shown;
        QAbstractItemView* view = nullptr;
        if (dialog == "rules") {
            auto rules = std::make_unique<RuleOrganizerDialog>(program_->Window(), program_->App());
            view = &rules->List();
            shown = std::move(rules);
        } else if (dialog == "profiles") {
            auto profiles = std::make_unique<ProfileOrganizerDialog>(program_->Window(), program_->App());
            view = &profiles->List();
            shown = std::move(profiles);
        } else {
            auto folders = std::make_unique<FolderPicker>(program_->Window(), tree);
            view = &folders->View();
            shown = std::move(folders);
        }
        shown->show();
        QVERIFY(QTest::qWaitForWindowActive(shown.get()));
        view->setFocus();
        QString active = QStringLiteral("none");
        QTimer::singleShot(0, [&] {
            QVERIFY(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu->activeAction() != nullptr) active = menu->activeAction()->text();
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(0, 0), view->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(view, &byKey);
        QTRY_COMPARE(active, first);
        shown->hide();
    }

    // The tray's profile menu: by right click as by left click, and by
    // Ctrl+P from the window, with the current profile's entry active.
    void theProfileMenuOpensByRightClickAndByCtrlP_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("right click") << false;
        QTest::newRow("Ctrl+P") << true;
    }

    void theProfileMenuOpensByRightClickAndByCtrlP() {
        QFETCH(bool, byKey);
        QString active = QStringLiteral("none");
        QTimer::singleShot(0, [&] {
            QVERIFY(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu->activeAction() != nullptr) active = menu->activeAction()->text();
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        if (byKey) {
            QTest::keyClick(program_->Window(), Qt::Key_P, Qt::ControlModifier);
        } else {
            emit program_->Window()->TrayIcon().activated(QSystemTrayIcon::Context);
        }
        QTRY_COMPARE(active, QStringLiteral("General"));
    }

    // The profile menu with keys alone: Alt+M, down to "Choose Profile..."
    // (whose shortcut is Ctrl+P), Return; in the menu, which opens at the
    // current profile, Down and Return make the next profile current.
    void aProfileIsChosenFromTheMenuBarWithKeysAlone() {
        QCOMPARE(CurrentProfile(), DWORD{0});
        QTest::keyClick(program_->Window(), Qt::Key_M, Qt::AltModifier);
        QVERIFY(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* message = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        const QString choose = QStringLiteral("Choose Profile...");
        for (int press = 0; press < 20; ++press) {
            if (message->activeAction() != nullptr && message->activeAction()->text() == choose) break;
            QTest::keyClick(message, Qt::Key_Down);
        }
        QVERIFY(message->activeAction() != nullptr);
        QCOMPARE(message->activeAction()->text(), choose);
        QCOMPARE(message->activeAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

        QString active = QStringLiteral("none");
        QTimer::singleShot(0, [&] {
            QVERIFY(QTest::qWaitFor([] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu != nullptr && menu->objectName() == QStringLiteral("trayMenu");
            }));
            auto* profiles = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (profiles->activeAction() != nullptr) active = profiles->activeAction()->text();
            QTest::keyClick(profiles, Qt::Key_Down);
            QTest::keyClick(profiles, Qt::Key_Return);
        });
        QTest::keyClick(message, Qt::Key_Return);
        QTRY_COMPARE(CurrentProfile(), DWORD{1});
        QCOMPARE(active, QStringLiteral("General"));
    }

    void theMenuBarOpensWithAltAndItsMnemonics_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+F") << int(Qt::Key_F) << "&File";
        QTest::newRow("Alt+M") << int(Qt::Key_M) << "&Message";
    }

    void theMenuBarOpensWithAltAndItsMnemonics() {
        QFETCH(int, key);
        QFETCH(QString, menu);
        QTest::keyClick(program_->Window(), static_cast<Qt::Key>(key), Qt::AltModifier);
        QVERIFY(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup != nullptr);
        QCOMPARE(popup->title(), menu);
        popup->close();
    }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
