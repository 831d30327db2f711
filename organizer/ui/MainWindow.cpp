/*
 * Runs the main window: the menu bar, the icon menu, the tray menu and messages to the platform
 * window feed command numbers into Command, which drops them while work is running or their dialog
 * is not supplied, and otherwise dispatches by kind. Engine commands run behind the busy indicator
 * and show their answer in a box. The close button sends a command in place of closing, unless
 * exiting_ is set. Bringing the window back goes through ActivateWhenExposed, which may have to
 * wait for an expose event caught in eventFilter.
 */
#include "organizer/ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

#include "foundation/Mailbox.h"
#include "organizer/CommandIds.h"
#include "organizer/MenuBarLayout.h"
#include "organizer/MessageCommands.h"
#include "organizer/TrayMenu.h"
#include "organizer/ui/AboutBox.h"
#include "organizer/ui/BusyWork.h"
#include "organizer/ui/MessageFileDialogs.h"
#include "organizer/ui/IconMenuDelegate.h"
#include "organizer/ui/IconPictures.h"
#include "organizer/ui/QtText.h"
#include "organizer/ui/ScreenFit.h"
#include "organizer/ui/ViewContextMenu.h"
#include "foundation/Settings.h"
#include "service/RuleClientService.h"

MainWindow::MainWindow(OrganizerApp& app, OrganizerDialogs dialogs)
    : app_(app), dialogs_(std::move(dialogs)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quillmoor"));
    setWindowIcon(ProgramIcon());
    BuildMenuBar();
    BuildIconMenu();
    BuildTray();
    FitToScreen(*this);
    // Made last: from here on a platform message may reach PlatformProcedure, which works on the
    // finished window.
    bridge_ = std::make_unique<PlatformWindowBridge>(
        ORGANIZER_WINDOW_TITLE, [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            return PlatformProcedure(message, wParam, lParam);
        });
}

// The bridge goes first, while the other members and the widget itself still exist, so that no
// platform message reaches a half-destroyed window.
MainWindow::~MainWindow() { bridge_.reset(); }

void MainWindow::BuildMenuBar() {
    // A std::function, so that it can call itself for a popup inside a menu.
    std::function<void(QMenu*, std::span<const MenuBarItem>)> fill = [&](QMenu* menu,
                                                                          std::span<const MenuBarItem> items) {
        for (const MenuBarItem& item : items) {
            switch (item.kind) {
                case MenuBarItem::Kind::Separator: menu->addSeparator(); break;
                case MenuBarItem::Kind::Popup: fill(menu->addMenu(ToQString(item.caption)), item.items); break;
                case MenuBarItem::Kind::Command: {
                    QAction* action = menu->addAction(ToQString(item.caption));
                    DWORD id = item.command;
                    // Set once, when the menu is built; Command checks again before it acts.
                    action->setEnabled(CommandAvailable(id));
                    // id is copied, since the locals of this function are gone when the entry is
                    // chosen.
                    connect(action, &QAction::triggered, this, [this, id] { Command(id); });
                    // The shortcut set at the end of this function needs IDM_PROFILE_MENU to be
                    // among the entries stored here.
                    actions_[id] = action;
                    break;
                }
            }
        }
    };
    // Each top-level entry opens with Alt and its first letter (Alt+F,
    // Alt+M); "Minimize" with Alt+N, its M being taken.
    for (const MenuBarMenu& menu : MenuBarMenus()) {
        fill(menuBar()->addMenu(QStringLiteral("&") + ToQString(menu.caption)), menu.items);
    }
    QString minimizeCaption = ToQString(MENU_BAR_MINIMIZE);
    // In "Minimize" the first n is at index 2, which gives "Mi&nimize".
    minimizeCaption.insert(minimizeCaption.indexOf(QLatin1Char('n')), QLatin1Char('&'));
    QAction* minimize = menuBar()->addAction(minimizeCaption);
    connect(minimize, &QAction::triggered, this, [this] { Command(IDM_MINIMIZE); });
    actions_[IDM_MINIMIZE] = minimize;
    // No key reaches the tray: its menu opens over the window by the
    // "Message" menu's entry, or by this shortcut from anywhere in the window.
    actions_[IDM_PROFILE_MENU]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
}

void MainWindow::BuildIconMenu() {
    model_ = new IconMenuModel(app_.Menu(), [this](DWORD id) { return CommandAvailable(id); }, this);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("iconMenu"));
    view_->setModel(model_);
    view_->setItemDelegate(new IconMenuDelegate(view_));
    view_->setUniformItemSizes(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter sees keys before the list does and takes those that open an entry or go back.
    view_->installEventFilter(this);
    connect(view_, &QListView::clicked, this, &MainWindow::ActivateRow);
    setCentralWidget(view_);
    view_->setCurrentIndex(model_->index(0));
    view_->setFocus();
}

void MainWindow::BuildTray() {
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    tray_->setToolTip(QStringLiteral("Quillmoor"));
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The plain (left) click and the right click open the profile menu.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context) return;
        ShowTrayMenu(QCursor::pos());
    });
    tray_->show();
}

void MainWindow::RemoveTrayIcon() { tray_->hide(); }

void MainWindow::ShowTrayMenu(QPoint globalPosition) {
    // Command refuses while busy as well; this keeps a menu from opening whose entries would do
    // nothing.
    if (IsBusy()) return;
    // Built anew for each opening, so that it shows the profiles and the current one as they are
    // now.
    std::unique_ptr<QMenu> menu = MakeTrayMenu();
    // The current profile is active, so arrows and Return work at once.
    for (QAction* action : menu->actions()) {
        if (action->isChecked()) menu->setActiveAction(action);
    }
    if (menu->activeAction() == nullptr) ActivateFirstEntry(*menu);
    menu->exec(globalPosition);
}

std::unique_ptr<QMenu> MainWindow::MakeTrayMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("trayMenu"));
    for (const TrayMenuEntry& entry : BuildTrayMenu(app_.Profiles(), CurrentProfile())) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(ToQString(entry.caption));
        // Must come before setChecked, since an entry that is not checkable shows no mark. The
        // entry that shows the window is a plain command and gets none.
        action->setCheckable(entry.command != IDM_TRAY_SHOW);
        action->setChecked(entry.checked);
        DWORD id = entry.command;
        connect(action, &QAction::triggered, this, [this, id] { Command(id); });
    }
    return menu;
}

// A command that needs a dialog is available when the matching function was supplied. Command
// relies on this check, because calling an empty std::function throws.
bool MainWindow::CommandAvailable(DWORD id) const {
    switch (LookupCommand(id).kind) {
        case CommandKind::OrganizeProfiles: return static_cast<bool>(dialogs_.organizeProfiles);
        case CommandKind::OrganizeRules: return static_cast<bool>(dialogs_.organizeRules);
        case CommandKind::Settings: return static_cast<bool>(dialogs_.settings);
        case CommandKind::Selection: return static_cast<bool>(dialogs_.messageSelection);
        default: return true;
    }
}

void MainWindow::ActivateRow(const QModelIndex& index) {
    // Return and Space come here straight from eventFilter, so a missing or disabled row is
    // refused here.
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled)) return;
    xMenu::Activation activation = app_.Menu().Activate(model_->EntryAt(index.row()));
    if (activation.showsPage) {
        model_->ShowPage(activation.page);
        // The model's reset left no current row; without a new one Return would have nothing to
        // act on.
        view_->setCurrentIndex(model_->index(0));
    } else {
        Command(activation.command);
    }
}

void MainWindow::GoBack() {
    DWORD page = model_->CurrentPage();
    // Page 0 is the one shown at the start, and there is nothing to go back to.
    if (page == 0) return;
    model_->ShowPage(app_.Menu().Page(page));
    view_->setCurrentIndex(model_->index(0));
}

// Serves two objects: the window handle while an activation is waiting for the first exposure, and
// the icon list for its keys.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (activationPending_ && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        activationPending_ = false;
        // Taken off after one exposure, so that later ones do not pull the window to the front
        // again.
        windowHandle()->removeEventFilter(this);
        // Queued, so that the activation runs after the expose event has been delivered.
        QMetaObject::invokeMethod(this, [this] { ActivateWhenExposed(); }, Qt::QueuedConnection);
    }
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            // True ends the key here; otherwise the list would act on it too.
            case Qt::Key_Space: ActivateRow(view_->currentIndex()); return true;
            case Qt::Key_Backspace:
            case Qt::Key_Escape: GoBack(); return true;
            default: break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::Command(DWORD id) {
    if (IsBusy()) return;
    CommandInfo command = LookupCommand(id);
    // Menus disable such entries, but a number from a window message has passed no menu.
    if (!CommandAvailable(id)) return;
    switch (command.kind) {
        case CommandKind::Unknown: return;
        case CommandKind::Exit:
            // Set before the signal, so that a close event during the shutdown is accepted and not
            // turned into a command.
            exiting_ = true;
            hide();
            emit exitRequested();
            return;
        case CommandKind::About: {
            AboutBox about(this);
            about.exec();
            return;
        }
        case CommandKind::Settings: dialogs_.settings(this, app_); return;
        case CommandKind::OrganizeProfiles: dialogs_.organizeProfiles(this, app_); return;
        case CommandKind::OrganizeRules: dialogs_.organizeRules(this, app_); return;
        case CommandKind::StartupEngine: StartEngine(); return;
        case CommandKind::ShutdownEngine: StopEngine(); return;
        case CommandKind::StartupDll: RunBusyCommand([] { StartRuleClient(); }); return;
        case CommandKind::ShutdownDll: RunBusyCommand([] { StopRuleClient(); }); return;
        case CommandKind::Minimize: HideToTray(); return;
        case CommandKind::Engine: RunEngine(command.word); return;
        case CommandKind::ConfirmedEngine: RunConfirmedEngine(command); return;
        case CommandKind::Selection: RunSelection(command.word); return;
        case CommandKind::ChooseProfile:
            // The command may come from another program's window message as
            // well as from the tray menu; one for a position that names no
            // profile would make a current profile that does not exist.
            if (id - IDM_PROFILE_FIRST >= app_.Profiles().Count()) return;
            // Positions count from IDM_PROFILE_FIRST: with three profiles, offsets 0 to 2 get here
            // and 3 has returned above.
            ChooseProfile(id - IDM_PROFILE_FIRST, [this](std::u16string_view word) { SendToEngineBusy(this, word); });
            return;
        // A command from the keyboard has no click position, so the menu opens at the list's top
        // left corner.
        case CommandKind::ProfileMenu: ShowTrayMenu(view_->mapToGlobal(QPoint(0, 0))); return;
        case CommandKind::ShowWindow: ShowAndRaise(); return;
        case CommandKind::ImportMessages: RunImportMessages(this); return;
        case CommandKind::ExportMessages: RunExportMessages(this); return;
    }
}

// Runs the command from the event loop after the present call has returned. With the window as
// context, a call still waiting is dropped when the window is destroyed.
void MainWindow::QueueCommand(DWORD id) {
    QMetaObject::invokeMethod(this, [this, id] { Command(id); }, Qt::QueuedConnection);
}

void MainWindow::RunBusyCommand(const std::function<void()>& work) {
    RunBusy(this, QStringLiteral("Working..."), work);
}

void MainWindow::RunEngine(std::u16string_view word) {
    std::u16string answer;
    // The work writes into the local answer by reference, and ShowAnswer reads it right after, so
    // RunBusy may return only when the work has ended.
    RunBusy(this, EngineWaitLabel(word), [&] { answer = RunEngineCommand(word); });
    ShowAnswer(answer);
}

void MainWindow::RunConfirmedEngine(const CommandInfo& command) {
    QMessageBox question(QMessageBox::Question, QStringLiteral("Quillmoor"), ToQString(command.confirmation),
                         QMessageBox::Ok | QMessageBox::Cancel, this);
    question.setObjectName(QStringLiteral("confirmation"));
    // Cancel and Escape both end here, and nothing is sent to the engine.
    if (question.exec() != QMessageBox::Ok) return;
    RunEngine(command.word);
}

void MainWindow::RunSelection(std::u16string_view operation) {
    // The first function lets the user pick the messages, the second sends a word to the engine
    // behind the busy indicator. An empty answer means that there is nothing to show.
    std::u16string answer = RunSelectionCommand(
        operation, [this] { return dialogs_.messageSelection(this, app_); },
        [this](std::u16string_view word) { SendToEngineBusy(this, word); });
    if (!answer.empty()) ShowAnswer(answer);
}

void MainWindow::ShowAnswer(const std::u16string& text) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quillmoor"), ToQString(text), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("answer"));
    box.exec();
}

void MainWindow::HideToTray() {
    // Without a tray nothing could bring a hidden window back: it is
    // minimized instead.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        hide();
    } else {
        showMinimized();
    }
}

void MainWindow::ShowAndRaise() {
    // show alone would leave a minimized window minimized.
    if (isMinimized()) showNormal();
    show();
    ActivateWhenExposed();
}

// Raises the window at once and activates it now or, by way of eventFilter, at its next exposure,
// when this method runs a second time.
void MainWindow::ActivateWhenExposed() {
    raise();
    // A window that was hidden a moment ago is not on the screen yet, and the
    // window system refuses the focus to a window it does not show: the
    // activation waits for the window's first exposure.
    if (windowHandle() != nullptr && windowHandle()->isExposed()) {
        activateWindow();
        // Where no window manager moves the focus, the window system may
        // still hold it on this window from before it was hidden: nothing
        // then tells the application that it became active again.
        if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow()) {
            QApplication::setActiveWindow(this);
        }
        return;
    }
    // The flag makes several requests before the exposure share one filter and one activation.
    if (!activationPending_ && windowHandle() != nullptr) {
        activationPending_ = true;
        windowHandle()->installEventFilter(this);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (exiting_) {
        event->accept();
        return;
    }
    // The window's close button is the title bar's OK: the window goes, the
    // program and its rules stay.
    event->ignore();
    Command(IDM_TITLE_OK);
}

// Answers messages sent to the platform window. Showing, hiding and activating happen before the
// sender gets its answer; commands are queued and run later.
LRESULT MainWindow::PlatformProcedure(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_SHOWWINDOW: {
            // Read before the change below, because the answer is the earlier state, as with
            // ShowWindow. A minimized window counts as not visible.
            LRESULT wasVisible = isVisible() && !isMinimized() ? 1 : 0;
            if (wParam) {
                if (isMinimized()) showNormal();
                show();
            } else {
                hide();
            }
            return wasVisible;
        }
        case WM_ACTIVATE: ActivateWhenExposed(); return 0;
        // A command may open dialogs and wait for the user; the sender must
        // not wait for that, so it runs after the message is answered.
        case WM_COMMAND: QueueCommand(static_cast<DWORD>(wParam)); return 0;
        // Unlike the window's close button, which goes through closeEvent, this message queues the
        // exit command.
        case WM_CLOSE: QueueCommand(IDM_EXIT); return 0;
        default: return 0;
    }
}
