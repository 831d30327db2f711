// The message list: the rows of one folder (read lazily through
// FolderContents, so that only the rows the view paints are read), or the
// results of a search or a conversation. Each row shows the sender or
// recipient by contact name where the contacts know the number, the time and
// the first line of the text; an unread message is bold.
#pragma once

#include <QAbstractListModel>
#include <memory>
#include <optional>
#include <vector>

#include "tools/messages/ContactDirectory.h"
#include "tools/messages/FolderContents.h"
#include "tools/messages/MessageSearch.h"

class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The entry id of the row's message (a QByteArray).
    static constexpr int EntryIdRole = Qt::UserRole + 1;

    MessageListModel(IMAPISession* session, const messages::ContactDirectory& contacts, QObject* parent = nullptr);

    // Shows the folder's messages, newest first.
    void ShowFolder(const messages::EntryId& folderId);
    // Shows found messages (a search, a conversation) in their order, each
    // with its folder.
    void ShowFound(std::vector<messages::FoundMessage> found);
    // Reads the shown folder or keeps the found rows again, after a change.
    void Reload();

    // Reads the row of one message again (it was read, say).
    void Changed(const messages::EntryId& entryId);

    bool ShowsFolder() const { return contents_ != nullptr; }
    std::optional<int> RowOf(const messages::EntryId& entryId) const;
    messages::EntryId IdAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const messages::MessageSummary& SummaryAt(int row) const;

    IMAPISession* session_;
    const messages::ContactDirectory& contacts_;
    // Reading a page on demand changes the cache, not what the model shows.
    mutable std::unique_ptr<messages::FolderContents> contents_;
    std::vector<messages::FoundMessage> found_;
};
