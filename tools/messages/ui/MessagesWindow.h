// The Messages window: the folders with their unread counts, the message
// list of the open folder (or of a search or a conversation) and the open
// message with its attachments, side by side on a wide screen and one pane
// at a time on a narrow one (PaneLayout). Every action has a key.
//
// The window does no store work of its own: it calls the logic of
// tools/messages and shows what comes back. Changes that other programs make
// to the stores reach it through OnStoreChange.
#pragma once

#include <QListView>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>

#include "tools/messages/Compose.h"
#include "tools/messages/ContactDirectory.h"
#include "tools/messages/FolderList.h"
#include "tools/messages/MessageActions.h"
#include "tools/messages/MessagesState.h"
#include "tools/messages/PaneLayout.h"
#include "tools/messages/StoreWatch.h"
#include "tools/messages/ui/ComposeDialog.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimer;
class MessageListModel;

class MessagesWindow : public QMainWindow {
    Q_OBJECT
public:
    // Questions and pickers the window asks the user; tests answer them.
    struct Prompts {
        std::function<bool(QWidget* parent, const QString& question)> confirm;
        std::function<std::optional<std::u16string>(QWidget* parent, const std::vector<std::u16string>& folders)>
            pickFolder;
        std::function<bool(const QString& file)> openFile;  // hands a file to the desktop
    };
    static Prompts StandardPrompts();

    MessagesWindow(phone::PhoneSession& session, Prompts prompts, QWidget* parent = nullptr);
    ~MessagesWindow() override;

    // Opens the folder (by path; the Inbox when it is not there) and the
    // message (hex entry id, none when "" or gone) of a saved state.
    void Restore(const messages::MessagesState& state);
    // The state to keep for the next start.
    messages::MessagesState State() const;

    void OpenFolder(const std::u16string& path);
    // Opens the message in the message pane and marks it read.
    void OpenMessage(const messages::EntryId& entryId);
    void Search(const QString& text);
    void ShowConversation();
    void SetShowHidden(bool shown);

    // Reads folders, list and open message again (a store change).
    void Refresh();
    // A change of a store, from the store watch.
    void OnStoreChange(const messages::StoreChange& change);

    // The compose window open now, if any.
    ComposeDialog* Compose() const { return compose_; }
    void OpenCompose(messages::Draft draft);

    // Makes the window the active one as soon as it is on the screen (a
    // window that is just being shown cannot take the focus yet).
    void ActivateWhenShown();

    // Keeps an open compose window's text in Drafts (before the end).
    void KeepDraft();

    const std::u16string& CurrentFolderPath() const { return folderPath_; }
    const std::optional<messages::MessageDetail>& OpenedMessage() const { return opened_; }
    MessageListModel* ListModel() const { return model_; }
    QListView* ListView() const { return list_; }
    const messages::PaneLayout& Layout() const { return layout_; }
    // The text of the folder list's row of `path` ("" when not listed).
    QString FolderRowText(const std::u16string& path) const;

signals:
    // The open folder or message changed: a state to keep.
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanes();
    void BuildActions();
    void ShowFolders();
    void ShowMessagePane();
    void ApplyLayout();
    void FitToScreen();
    void Reply();
    void Forward();
    void Delete();
    void Move();
    void OpenAttachment(int row);
    void GoBack();
    void ListActivated(const QModelIndex& index);

    phone::PhoneSession& session_;
    Prompts prompts_;
    messages::ContactDirectory contacts_;
    messages::PaneLayout layout_;
    std::vector<messages::MessageFolder> folders_;
    std::u16string folderPath_;
    bool showHidden_ = false;
    bool activateWhenShown_ = false;
    bool countsPending_ = false;  // the folders' counts wait for the list's first paint
    QString searchText_;
    std::u16string conversationNumber_;
    std::optional<messages::MessageDetail> opened_;

    QSplitter* splitter_ = nullptr;
    QListWidget* folderList_ = nullptr;
    QWidget* listPane_ = nullptr;
    QLineEdit* search_ = nullptr;
    QListView* list_ = nullptr;
    MessageListModel* model_ = nullptr;
    QWidget* messagePane_ = nullptr;
    QLabel* header_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QListWidget* attachments_ = nullptr;
    QTimer* refresh_ = nullptr;
    QAction* showHiddenAction_ = nullptr;
    QList<QAction*> messageActions_;
    QPointer<ComposeDialog> compose_;
};
