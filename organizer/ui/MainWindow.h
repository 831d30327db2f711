// The organizer's main window: the menu bar ("File", "Message", "Minimize"),
// the icon menu filling the rest, and the tray icon with the profile menu.
// Every command arrives at Command(), from the menus, the icon menu, the tray
// menu and the device's window messages alike; what a command does is looked
// up in the command table (MessageCommands.h).
#pragma once

#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QSystemTrayIcon>
#include <map>
#include <memory>

#include "organizer/MessageCommands.h"
#include "organizer/OrganizerApp.h"
#include "organizer/ui/IconMenuModel.h"
#include "organizer/ui/OrganizerDialogs.h"
#include "organizer/ui/PlatformWindowBridge.h"

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(OrganizerApp& app, OrganizerDialogs dialogs);
    ~MainWindow() override;

    // Hides the window into the tray ("Minimize"); minimizes it where no
    // tray is there to bring it back.
    void HideToTray();

    // Carries out command `id`. Commands that arrive while another runs are
    // passed over.
    void Command(DWORD id);

    // Whether command `id` can be carried out in this build (its dialog exists).
    bool CommandAvailable(DWORD id) const;

    // The tray menu as it would open now.
    std::unique_ptr<QMenu> MakeTrayMenu();

    // The device's window titled "Quillmoor" (null when the platform refused it).
    HWND PlatformWindow() const { return bridge_->Window(); }

    IconMenuModel& MenuModel() { return *model_; }
    QListView& MenuView() { return *view_; }
    QSystemTrayIcon& TrayIcon() { return *tray_; }

    // Opens the tray menu at `globalPosition` with the current profile's
    // entry active, so that the arrows start from it and Return keeps it
    // (left or right click on the tray icon, "Choose Profile..." or Ctrl+P
    // in the window).
    void ShowTrayMenu(QPoint globalPosition);

    // Removes the tray icon; the program is ending.
    void RemoveTrayIcon();

signals:
    // "Exit" was chosen: the program ends.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenuBar();
    void BuildIconMenu();
    void BuildTray();
    void ActivateRow(const QModelIndex& index);
    void GoBack();
    LRESULT PlatformProcedure(UINT message, WPARAM wParam, LPARAM lParam);

    void QueueCommand(DWORD id);
    void RunEngine(std::u16string_view word);
    void RunConfirmedEngine(const CommandInfo& command);
    void RunSelection(std::u16string_view operation);
    void RunBusyCommand(const std::function<void()>& work);
    void ShowAnswer(const std::u16string& text);
    void ShowAndRaise();
    void ActivateWhenExposed();

    OrganizerApp& app_;
    OrganizerDialogs dialogs_;
    IconMenuModel* model_ = nullptr;
    QListView* view_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    std::map<DWORD, QAction*> actions_;
    std::unique_ptr<PlatformWindowBridge> bridge_;
    bool exiting_ = false;
    bool activationPending_ = false;
};
