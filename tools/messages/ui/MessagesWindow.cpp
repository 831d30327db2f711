/*
 * Shows messages in three panes (folders, a list, the open message) and carries out the commands
 * on them. The members folders_, opened_, folderPath_, searchText_ and conversationNumber_ say
 * what is shown; the model is pointed either at a folder or at a set of found messages. A command
 * changes these first, then tells layout_ which pane is wanted, and ApplyLayout turns that into
 * visible widgets. Store changes arrive through OnStoreChange, which starts a short timer, and
 * Refresh then reads the shown data again. Restore has to follow construction, since the
 * constructor lists no folders; State returns what Restore takes.
 */
#include "tools/messages/ui/MessagesWindow.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/base/Utf.h"
#include "platform/device/Device.h"
#include "tools/messages/Compose.h"
#include "tools/messages/MessageSearch.h"
#include "tools/messages/ui/ComposeDialog.h"
#include "tools/messages/ui/MessageListModel.h"
#include "tools/messages/ui/QtText.h"

namespace {

// The folder to fall back on when none is kept or the wanted one is gone. OpenFolder accepts this
// path even when it is not listed, which is what ends its fallback.
constexpr char16_t kInboxPath[] = u"SMS/Inbox";

// The size the window prefers, with room for the three panes side by side.
constexpr QSize kPreferredSize(1000, 640);

// A folder as the list names it: the phone's own store needs no prefix.
QString FolderName(const std::u16string& path) {
    // "SMS/Inbox" becomes "Inbox", while a path outside "SMS/" is shown whole. A path shorter than
    // the prefix simply compares unequal.
    std::u16string_view own = u"SMS/";
    if (path.compare(0, own.size(), own) == 0) return ToQString(std::u16string_view(path).substr(own.size()));
    return ToQString(path);
}

}  // namespace

// The questions and the file opener are plain functions kept in prompts_, so a caller can hand the
// constructor others and run the commands without dialogs.
MessagesWindow::Prompts MessagesWindow::StandardPrompts() {
    Prompts prompts;
    prompts.confirm = [](QWidget* parent, const QString& question) {
        return QMessageBox::question(parent, QObject::tr("Messages"), question) == QMessageBox::Yes;
    };
    // Returns one of the given paths unchanged, or nothing when the user cancels. Move compares
    // the result with the folder paths as text, so the names offered here must stay the full
    // paths.
    prompts.pickFolder = [](QWidget* parent,
                            const std::vector<std::u16string>& folders) -> std::optional<std::u16string> {
        QStringList names;
        for (const std::u16string& folder : folders) names << ToQString(folder);
        bool picked = false;
        // The argument false makes the choice not editable: the user can pick a listed folder but
        // not type a path that does not exist.
        QString name = QInputDialog::getItem(parent, QObject::tr("Move to folder"), QObject::tr("&Folder:"), names, 0,
                                             false, &picked);
        if (!picked) return std::nullopt;
        return FromQString(name);
    };
    // True means that xdg-open was started, not that it found a program for the file.
    prompts.openFile = [](const QString& file) { return QProcess::startDetached(QStringLiteral("xdg-open"), {file}); };
    return prompts;
}

// The order matters: the model built in BuildPanes refers to contacts_, BuildActions uses the
// panes in its slots, and a resize from FitToScreen leads to ApplyLayout, which needs the three
// panes to exist. The folder list stays empty until Restore.
MessagesWindow::MessagesWindow(phone::PhoneSession& session, Prompts prompts, QWidget* parent)
    : QMainWindow(parent), session_(session), prompts_(std::move(prompts)) {
    setWindowTitle(tr("Messages"));
    setObjectName(QStringLiteral("messages"));
    contacts_.Load();
    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    // Changes come in bursts (a move is a deletion and a creation for some
    // programs, a bulk command moves thousands): one refresh for each burst.
    refresh_->setInterval(50);
    connect(refresh_, &QTimer::timeout, this, &MessagesWindow::Refresh);
    BuildPanes();
    BuildActions();
    FitToScreen();
}

MessagesWindow::~MessagesWindow() = default;

void MessagesWindow::BuildPanes() {
    splitter_ = new QSplitter(this);
    splitter_->setChildrenCollapsible(false);

    folderList_ = new QListWidget(splitter_);
    folderList_->setObjectName(QStringLiteral("folders"));
    folderList_->setAccessibleName(tr("Folders"));
    // The path is taken out of the item before OpenFolder runs, because ShowFolders clears the
    // list there and deletes the item. Activation serves the keyboard; the click handler below
    // lets a single tap open a folder.
    connect(folderList_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        OpenFolder(FromQString(item->data(Qt::UserRole).toString()));
    });
    connect(folderList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        OpenFolder(FromQString(item->data(Qt::UserRole).toString()));
    });

    listPane_ = new QWidget(splitter_);
    auto* listLayout = new QVBoxLayout(listPane_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    search_ = new QLineEdit(listPane_);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(tr("Search text, number or name"));
    search_->setClearButtonEnabled(true);
    // A search reads the store, so it runs on Return and not at each key. Only emptying the box
    // acts at once, to bring the folder back.
    connect(search_, &QLineEdit::returnPressed, this, [this] { Search(search_->text()); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) Search(text);
    });
    list_ = new QListView(listPane_);
    list_->setObjectName(QStringLiteral("list"));
    list_->setAccessibleName(tr("Messages"));
    // Every row has the same height, so the view asks only for the rows it
    // paints and the model reads only their page.
    list_->setUniformItemSizes(true);
    list_->setWordWrap(false);
    list_->setTextElideMode(Qt::ElideRight);
    // Rows are as wide as the list: a long first line ends in "...".
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    model_ = new MessageListModel(session_.Get(), contacts_, this);
    list_->setModel(model_);
    connect(list_, &QListView::activated, this, &MessagesWindow::ListActivated);
    connect(list_, &QListView::clicked, this, &MessagesWindow::ListActivated);
    listLayout->addWidget(search_);
    listLayout->addWidget(list_, 1);

    messagePane_ = new QWidget(splitter_);
    messagePane_->setObjectName(QStringLiteral("message"));
    auto* messageLayout = new QVBoxLayout(messagePane_);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    header_ = new QLabel(messagePane_);
    header_->setObjectName(QStringLiteral("header"));
    header_->setWordWrap(true);
    header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_ = new QPlainTextEdit(messagePane_);
    body_->setObjectName(QStringLiteral("body"));
    body_->setReadOnly(true);
    attachments_ = new QListWidget(messagePane_);
    attachments_->setObjectName(QStringLiteral("attachments"));
    attachments_->setAccessibleName(tr("Attachments"));
    attachments_->setMaximumHeight(96);
    // The row serves as the index into opened_->attachments, so ShowMessagePane has to add the
    // rows in that order and the list must not be sorted.
    connect(attachments_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { OpenAttachment(attachments_->row(item)); });
    messageLayout->addWidget(header_);
    messageLayout->addWidget(body_, 1);
    messageLayout->addWidget(attachments_);

    // The stretch factors below go by position, so they have to change together with this order:
    // folders 1, list 2, message 3.
    splitter_->addWidget(folderList_);
    splitter_->addWidget(listPane_);
    splitter_->addWidget(messagePane_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 2);
    splitter_->setStretchFactor(2, 3);
    setCentralWidget(splitter_);
}

// Creates the menus first and the tool bar from them. Actions that need an open message are
// collected in messageActions_, which ShowMessagePane enables and disables together; "new" stays
// out of it because it works without one.
void MessagesWindow::BuildActions() {
    auto add = [this](QMenu* menu, const QString& text, const QKeySequence& key, const char* name, auto slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        // Added to the window as well as to the menu, so that the shortcut does not depend on the
        // menu being there.
        addAction(action);
        return action;
    };
    QMenu* message = menuBar()->addMenu(tr("&Message"));
    add(message, tr("&New"), QKeySequence::New, "new", [this] { OpenCompose({}); });
    messageActions_ << add(message, tr("&Reply"), QKeySequence(Qt::CTRL | Qt::Key_R), "reply", [this] { Reply(); });
    messageActions_ << add(message, tr("&Forward"), QKeySequence(Qt::CTRL | Qt::Key_L), "forward", [this] { Forward(); });
    messageActions_ << add(message, tr("&Delete"), QKeySequence(Qt::Key_Delete), "delete", [this] { Delete(); });
    messageActions_ << add(message, tr("&Move to folder..."), QKeySequence(Qt::CTRL | Qt::Key_M), "move", [this] { Move(); });
    messageActions_ << add(message, tr("&Conversation"), QKeySequence(Qt::CTRL | Qt::Key_T), "conversation",
                           [this] { ShowConversation(); });
    // With no row selected currentRow() is -1, which becomes 0, the first attachment. If the
    // message has none, OpenAttachment turns row 0 away by its range check.
    messageActions_ << add(message, tr("&Open attachment"), QKeySequence(Qt::CTRL | Qt::Key_O), "openattachment",
                           [this] { OpenAttachment(std::max(0, attachments_->currentRow())); });
    message->addSeparator();
    add(message, tr("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), "quit", [] { QApplication::quit(); });

    QMenu* view = menuBar()->addMenu(tr("&View"));
    // The list pane may be hidden in a narrow window, so it is shown before its search box is
    // given the focus.
    add(view, tr("&Search"), QKeySequence::Find, "find", [this] {
        layout_.Open(messages::Pane::List);
        ApplyLayout();
        search_->setFocus();
        search_->selectAll();
    });
    add(view, tr("&Folders"), QKeySequence(Qt::CTRL | Qt::Key_1), "gofolders", [this] {
        layout_.Open(messages::Pane::Folders);
        ApplyLayout();
        folderList_->setFocus();
    });
    add(view, tr("Message &list"), QKeySequence(Qt::CTRL | Qt::Key_2), "golist", [this] {
        layout_.Open(messages::Pane::List);
        ApplyLayout();
        list_->setFocus();
    });
    add(view, tr("&Back"), QKeySequence(Qt::ALT | Qt::Key_Left), "back", [this] { GoBack(); });
    // The slot reads showHiddenAction_ when it is triggered, by which time the assignment is done
    // and the check mark has already changed. SetShowHidden sets the mark again, but setChecked
    // does not emit triggered, so there is no loop.
    showHiddenAction_ = add(view, tr("Show &hidden messages"), QKeySequence(Qt::CTRL | Qt::Key_H), "showhidden",
                            [this] { SetShowHidden(showHiddenAction_->isChecked()); });
    showHiddenAction_->setCheckable(true);
    add(view, tr("&Refresh"), QKeySequence::Refresh, "refresh", [this] { Refresh(); });
    for (QAction* action : messageActions_) action->setEnabled(false);

    // The actions a finger needs on a phone, which has no menu key.
    QToolBar* tools = addToolBar(tr("Actions"));
    tools->setObjectName(QStringLiteral("actions"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char* name : {"back", "new", "reply", "forward", "delete", "move"}) {
        // Finds the actions by the object names given in add above; a name changed there without
        // this list drops the button silently.
        QAction* action = findChild<QAction*>(QString::fromLatin1(name));
        if (action == nullptr) continue;
        // The button gets the first word alone: "&Move to folder..." loses the "&" and the dots
        // and is cut at the first space, leaving "Move". The menu text stays as it was.
        action->setIconText(action->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")).section(QLatin1Char(' '), 0, 0));
        tools->addAction(action);
    }
}

// Looks the row up by the path stored with it, since the visible text also carries the unread
// count. The result is such a text, for instance "Inbox (3)", or an empty string when the folder
// has no row.
QString MessagesWindow::FolderRowText(const std::u16string& path) const {
    for (int row = 0; row < folderList_->count(); ++row) {
        QListWidgetItem* item = folderList_->item(row);
        if (FromQString(item->data(Qt::UserRole).toString()) == path) return item->text();
    }
    return QString();
}

// Rebuilds the rows from folders_ without reading the store, so callers refresh folders_ first
// when counts may have changed. The row of folderPath_ becomes the current one; if that folder is
// not listed, none is chosen here. Three unread messages in "SMS/Inbox" give a bold "Inbox (3)".
void MessagesWindow::ShowFolders() {
    QSignalBlocker blocker(folderList_);
    folderList_->clear();
    for (const messages::MessageFolder& folder : folders_) {
        QString text = FolderName(folder.path);
        if (folder.unread > 0) text += QStringLiteral(" (%1)").arg(folder.unread);
        auto* item = new QListWidgetItem(text, folderList_);
        item->setData(Qt::UserRole, ToQString(folder.path));
        QFont font = item->font();
        font.setBold(folder.unread > 0);
        item->setFont(font);
        item->setToolTip(tr("%n message(s)", nullptr, static_cast<int>(folder.messages)));
        if (folder.path == folderPath_) folderList_->setCurrentItem(item);
    }
}

// Looks the path up in folders_ as last listed. An unknown path leads to the Inbox by one further
// call, which cannot repeat itself because the Inbox path passes the test; a missing Inbox shows
// an empty list. Opening a folder ends a search or conversation but leaves the open message open.
void MessagesWindow::OpenFolder(const std::u16string& path) {
    const messages::MessageFolder* found = nullptr;
    for (const messages::MessageFolder& folder : folders_) {
        if (folder.path == path) found = &folder;
    }
    if (found == nullptr && path != kInboxPath) {
        OpenFolder(kInboxPath);
        return;
    }
    // GoBack passes folderPath_ itself, so path can be the same string as the target; assigning it
    // to itself leaves it intact.
    folderPath_ = path;
    searchText_.clear();
    conversationNumber_.clear();
    {
        // Without the blocker, clearing the box would emit textChanged, and Search would call
        // OpenFolder again from inside this call when a search result is still in the model.
        QSignalBlocker blocker(search_);
        search_->clear();
    }
    if (found != nullptr) {
        model_->ShowFolder(found->entryId);
    } else {
        model_->ShowFound({});
    }
    ShowFolders();
    layout_.Open(messages::Pane::List);
    ApplyLayout();
    // Sent last, because MessagesProgram answers by calling State, which has to see the new
    // folder.
    emit stateChanged();
}

void MessagesWindow::ListActivated(const QModelIndex& index) {
    if (index.isValid()) OpenMessage(model_->IdAt(index.row()));
}

// An entry that cannot be read leaves opened_ empty: the pane then says that no message is open,
// and the layout stays where it was. The change of state is announced in both cases, so that the
// id of the previous message is not kept for the next start.
void MessagesWindow::OpenMessage(const messages::EntryId& entryId) {
    opened_ = messages::ReadMessage(session_.Get(), entryId);
    // Reading marks read through the store, as the engine's watch expects.
    if (opened_ && !opened_->summary.read && messages::MarkRead(session_.Get(), entryId)) {
        opened_->summary.read = true;
        model_->Changed(entryId);
    }
    ShowMessagePane();
    if (opened_) {
        // The message need not be in the list shown, for example when Restore opens one that has
        // since moved to another folder; the selection is then left alone.
        if (std::optional<int> row = model_->RowOf(entryId)) list_->setCurrentIndex(model_->index(*row));
        layout_.Open(messages::Pane::Message);
        ApplyLayout();
    }
    emit stateChanged();
}

// Fills the pane from opened_ and sets the message actions to match it, so it has to be called
// whenever opened_ gains or loses its value. It also replaces any failure notice that a command
// left in the header.
void MessagesWindow::ShowMessagePane() {
    attachments_->clear();
    for (QAction* action : messageActions_) action->setEnabled(opened_.has_value());
    if (!opened_) {
        header_->setText(tr("No message open"));
        body_->clear();
        attachments_->hide();
        return;
    }
    const messages::MessageSummary& summary = opened_->summary;
    QString who = ToQString(contacts_.Shown(summary.number));
    QString number = ToQString(summary.number);
    // A known sender appears as "Name <number>". When the contacts give back the number itself it
    // is not repeated, and an empty number gets no empty brackets.
    if (who != number && !number.isEmpty()) who += QStringLiteral(" <%1>").arg(number);
    header_->setText((summary.outgoing ? tr("To: %1") : tr("From: %1")).arg(who) + QLatin1Char('\n') +
                     tr("In: %1").arg(FolderName(opened_->folderPath)));
    QString text = ToQString(summary.text);
    // The body is added below the text only when it says something else, otherwise the same words
    // would appear twice.
    if (!opened_->body.empty() && opened_->body != summary.text) text += QStringLiteral("\n\n") + ToQString(opened_->body);
    body_->setPlainText(text);
    for (const messages::MessageAttachment& attachment : opened_->attachments) {
        QString name = attachment.fileName.empty() ? tr("Attachment %1").arg(attachment.number)
                                                   : ToQString(attachment.fileName);
        attachments_->addItem(tr("%1 (%2 bytes)").arg(name).arg(attachment.size));
    }
    attachments_->setVisible(!opened_->attachments.empty());
    // A first row is selected so that the menu command has an attachment to open without a prior
    // choice.
    if (!opened_->attachments.empty()) attachments_->setCurrentRow(0);
}

// At most one of searchText_ and conversationNumber_ is set at a time, and Refresh relies on that
// to know what to read again. Text of blanks alone counts as empty.
void MessagesWindow::Search(const QString& text) {
    searchText_ = text.trimmed();
    conversationNumber_.clear();
    if (searchText_.isEmpty()) {
        // Text typed but never searched leaves the folder in the model, so deleting it does not
        // reload the list. After a search or conversation the folder is opened again.
        if (!model_->ShowsFolder()) OpenFolder(folderPath_.empty() ? std::u16string(kInboxPath) : folderPath_);
        return;
    }
    model_->ShowFound(messages::SearchMessages(session_.Get(), contacts_, FromQString(searchText_), showHidden_));
    layout_.Open(messages::Pane::List);
    ApplyLayout();
}

// Lists the messages exchanged with the number of the open message. Without a number there is
// nothing to match, and the list stays as it is.
void MessagesWindow::ShowConversation() {
    if (!opened_ || opened_->summary.number.empty()) return;
    conversationNumber_ = opened_->summary.number;
    searchText_.clear();
    model_->ShowFound(messages::Conversation(session_.Get(), conversationNumber_));
    if (std::optional<int> row = model_->RowOf(opened_->summary.entryId)) list_->setCurrentIndex(model_->index(*row));
    layout_.Open(messages::Pane::List);
    ApplyLayout();
}

// The folders are listed anew before OpenFolder, which searches folders_. Turning hidden folders
// off while one is open moves to the Inbox, since the open one is no longer meant to be shown.
void MessagesWindow::SetShowHidden(bool shown) {
    showHidden_ = shown;
    showHiddenAction_->setChecked(shown);
    folders_ = messages::ListFolders(session_.Get(), showHidden_);
    if (!shown && messages::IsHiddenPath(folderPath_)) {
        OpenFolder(kInboxPath);
    } else {
        Refresh();
    }
}

// Reads again whatever the list shows: a search, a conversation or a folder, in that order of
// test. It changes neither the folder path nor the search, so a repeated call gives the same view
// for the same store.
void MessagesWindow::Refresh() {
    folders_ = messages::ListFolders(session_.Get(), showHidden_);
    ShowFolders();
    // Remembered by id, and before the model is filled again, because rows shift: an entry at row
    // 2 is at row 3 once another is inserted above it.
    messages::EntryId current = model_->IdAt(list_->currentIndex().row());
    if (!searchText_.isEmpty()) {
        model_->ShowFound(messages::SearchMessages(session_.Get(), contacts_, FromQString(searchText_), showHidden_));
    } else if (!conversationNumber_.empty()) {
        model_->ShowFound(messages::Conversation(session_.Get(), conversationNumber_));
    } else {
        const messages::MessageFolder* shown = nullptr;
        for (const messages::MessageFolder& folder : folders_) {
            if (folder.path == folderPath_) shown = &folder;
        }
        if (shown != nullptr) {
            model_->ShowFolder(shown->entryId);
        } else {
            // The open folder has vanished. Its path is kept, so the list fills again at a later
            // refresh if the folder returns.
            model_->ShowFound({});
        }
    }
    if (std::optional<int> row = model_->RowOf(current)) list_->setCurrentIndex(model_->index(*row));
    if (opened_) {
        // The open message follows where a rule or another program moved it.
        opened_ = messages::ReadMessage(session_.Get(), opened_->summary.entryId);
        // The message is gone from the store. A window showing one pane at a time would otherwise
        // stay on an empty message pane.
        if (!opened_ && layout_.Current() == messages::Pane::Message) layout_.Open(messages::Pane::List);
        ShowMessagePane();
        ApplyLayout();
    }
}

void MessagesWindow::OnStoreChange(const messages::StoreChange&) {
    // A running timer is not restarted. Changes at 0, 20 and 40 ms give one refresh at about 50
    // ms; restarting would move it to 90, and a steady stream of changes could put it off without
    // end.
    if (!refresh_->isActive()) refresh_->start();
}

// One compose dialog exists at a time. While it is open a further request brings it forward, and
// the text being written there is not replaced.
void MessagesWindow::OpenCompose(messages::Draft draft) {
    if (compose_) {
        compose_->raise();
        compose_->activateWindow();
        return;
    }
    contacts_.Load();
    compose_ = new ComposeDialog(session_, contacts_, std::move(draft), this);
    compose_->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog never exceeds the window: at a width of 360 it is 360 wide, at 1000 it is 480.
    compose_->resize(std::min(width(), 480), std::min(height(), 420));
    // open() returns at once, unlike exec(), so the caller goes on while the dialog is shown; the
    // dialog deletes itself on closing.
    compose_->open();
}

// Stores nothing itself: it ends the dialog as rejected and leaves the text to the dialog's own
// handling of that. MessagesProgram calls it before it announces the end.
void MessagesWindow::KeepDraft() {
    if (compose_) compose_->done(QDialog::Rejected);
}

void MessagesWindow::Reply() {
    if (opened_) OpenCompose(messages::ReplyTo(*opened_));
}

void MessagesWindow::Forward() {
    if (opened_) OpenCompose(messages::ForwardOf(*opened_));
}

void MessagesWindow::Delete() {
    if (!opened_) return;
    // The question is asked only when the deletion cannot be undone; other deletions go ahead
    // without one.
    if (messages::DeletesForGood(session_, *opened_) &&
        !prompts_.confirm(this, tr("Delete this message for good? It cannot be brought back."))) {
        return;
    }
    if (messages::DeleteMessage(session_, opened_->summary.entryId) == messages::Deletion::Failed) {
        header_->setText(tr("The message could not be deleted."));
        return;
    }
    // Emptied before Refresh, which then skips its reading of the open message. Refresh updates
    // the message pane and layout only for an open message, hence the two calls after it.
    opened_.reset();
    layout_.Open(messages::Pane::List);
    Refresh();
    ShowMessagePane();
    ApplyLayout();
}

void MessagesWindow::Move() {
    if (!opened_) return;
    std::vector<std::u16string> paths;
    for (const messages::MessageFolder& folder : folders_) {
        // The folder that already holds the message is not offered as a target.
        if (folder.entryId != opened_->folderId) paths.push_back(folder.path);
    }
    std::optional<std::u16string> picked = prompts_.pickFolder(this, paths);
    if (!picked) return;
    for (const messages::MessageFolder& folder : folders_) {
        if (folder.path != *picked) continue;
        if (!messages::MoveMessage(session_.Get(), opened_->summary.entryId, folder.entryId)) {
            header_->setText(tr("The message could not be moved."));
            return;
        }
        // Reads the message again from its new place, so the header names the new folder.
        Refresh();
        return;
    }
}

// The row picks the attachment, but the store is asked by the attachment's own number, which need
// not equal the row. A copy is saved under the device's "attachments" directory and that file is
// opened; a failure of either step is reported in the header.
void MessagesWindow::OpenAttachment(int row) {
    if (!opened_ || row < 0 || row >= static_cast<int>(opened_->attachments.size())) return;
    std::filesystem::path directory = platform::DeviceRoot() / "attachments";
    std::optional<std::filesystem::path> saved = messages::SaveAttachment(
        session_.Get(), opened_->summary.entryId, opened_->attachments[static_cast<std::size_t>(row)].number, directory);
    if (!saved || !prompts_.openFile(QString::fromStdString(saved->string()))) {
        header_->setText(tr("The attachment could not be opened."));
    }
}

// Leaves a search or conversation in two steps. From a message opened out of the results, the
// layout goes back first and the results remain; from another pane, the folder is opened again,
// which ends the search.
void MessagesWindow::GoBack() {
    if (!searchText_.isEmpty() || !conversationNumber_.empty()) {
        if (layout_.Current() != messages::Pane::Message) {
            OpenFolder(folderPath_);
            return;
        }
    }
    layout_.Back();
    ApplyLayout();
}

void MessagesWindow::FitToScreen() {
    // The window fits the screen it opens on. A screen too narrow for the
    // preferred size (a phone's 360x720, a small desktop at 200%) is
    // used whole, as a phone's programs use it, with one pane at a time.
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        resize(kPreferredSize);
        return;
    }
    // A window manager's frame comes on top of the window's own size.
    const QSize frame = frameGeometry().size() - geometry().size();
    // Kept at 1x1 or more, so that a frame larger than the available area cannot give a negative
    // size.
    const QSize room = (screen->availableGeometry().size() - frame).expandedTo(QSize(1, 1));
    // With room of 1280x600 the width suffices and the window becomes 1000x600, cut in height
    // alone. With room 800 wide it takes the whole room.
    resize(room.width() < kPreferredSize.width() ? room : kPreferredSize.boundedTo(room));
}

// Has to follow each change of layout_, which by itself moves no widget. The current width is
// passed on first, so that the answers of Shows fit the window as it is now.
void MessagesWindow::ApplyLayout() {
    layout_.SetWidth(width());
    folderList_->setVisible(layout_.Shows(messages::Pane::Folders));
    listPane_->setVisible(layout_.Shows(messages::Pane::List));
    messagePane_->setVisible(layout_.Shows(messages::Pane::Message));
}

// Activates the window now if it is on the screen, otherwise once it gets there: a filter on the
// window handle waits for the expose event, and eventFilter then calls this again.
void MessagesWindow::ActivateWhenShown() {
    QWindow* handle = windowHandle();
    if (handle != nullptr && handle->isExposed()) {
        activateWindow();
        // Where no window manager moves the focus, the window system may
        // still hold it on this window from before it was hidden: nothing
        // then tells the application that it became active again.
        if (QGuiApplication::focusWindow() == handle && !isActiveWindow()) QApplication::setActiveWindow(this);
        return;
    }
    if (handle == nullptr) {
        winId();  // makes the window handle
        handle = windowHandle();
    }
    if (handle == nullptr) return;
    // While a wait is under way the filter is already installed, so repeated calls share it and
    // lead to one activation.
    if (!activateWhenShown_) handle->installEventFilter(this);
    activateWhenShown_ = true;
}

// Does two deferred jobs, each guarded by a flag: counting the folders after the first paint of
// the list, and taking the focus after the window is exposed. It consumes neither event; both go
// on to the base class.
bool MessagesWindow::eventFilter(QObject* watched, QEvent* event) {
    // Counting reads every message's flags: the list is painted first.
    if (countsPending_ && watched == list_->viewport() && event->type() == QEvent::Paint) {
        // Cleared at once, so that later paints do not count again. The filter runs before the
        // viewport has painted, so the counting itself is put off to the event loop.
        countsPending_ = false;
        QTimer::singleShot(0, this, [this] {
            folders_ = messages::ListFolders(session_.Get(), showHidden_);
            ShowFolders();
        });
    }
    // On the screen now: the window can take the focus.
    if (activateWhenShown_ && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        activateWhenShown_ = false;
        windowHandle()->removeEventFilter(this);
        // Put off until the expose event has been handled. If the window is hidden again by then,
        // ActivateWhenShown starts a new wait.
        QTimer::singleShot(0, this, [this] { ActivateWhenShown(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MessagesWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ApplyLayout();
}

// The steps depend on each other: the hidden setting decides which folders are listed, OpenFolder
// looks in that list, and the message comes last because OpenFolder would turn the layout back to
// the list. The first listing goes without counts, which eventFilter adds after the first paint.
void MessagesWindow::Restore(const messages::MessagesState& state) {
    showHidden_ = state.showHidden;
    showHiddenAction_->setChecked(showHidden_);
    folders_ = messages::ListFolders(session_.Get(), showHidden_, messages::FolderCounts::Uncounted);
    countsPending_ = true;
    list_->viewport()->installEventFilter(this);
    OpenFolder(state.folderPath.empty() ? std::u16string(kInboxPath) : state.folderPath);
    // A kept id that does not parse, or is empty, opens no message, and the folder stays in view.
    if (std::optional<messages::EntryId> id = phone::ParseEntryIdHex(platform::ToUtf8(state.messageId))) {
        if (!id->empty()) OpenMessage(*id);
    }
    // Puts the pane into its empty state when no message was opened; OpenMessage fills it
    // otherwise.
    if (!opened_) ShowMessagePane();
}

// The counterpart of Restore: the message id is written as hex text, which Restore parses. A
// search or conversation is not kept, so the next start shows the folder beneath it. A minimized
// window still counts as visible.
messages::MessagesState MessagesWindow::State() const {
    messages::MessagesState state;
    state.folderPath = folderPath_;
    if (opened_) state.messageId = platform::FromUtf8(phone::EntryIdHex(opened_->summary.entryId));
    state.visible = isVisible();
    state.showHidden = showHidden_;
    return state;
}
