/*
 * Supplies the message list with rows from one of two sources: a folder's contents or a vector of
 * found messages. Whether contents_ is set decides the source everywhere, so ShowFolder and
 * ShowFound each empty the other one while switching. Row counts, ids and summaries go through
 * small helpers that make this choice, and data() builds the displayed text from them. Replacing
 * or reloading rows happens inside a model reset, since the view's indexes do not survive it.
 */
#include "tools/messages/ui/MessageListModel.h"

#include <QDateTime>
#include <QFont>

#include "tools/messages/ui/QtText.h"

namespace {

// File-time ticks (100 ns since 1601) as the local time shown in a row.
QString TimeText(std::uint64_t ticks) {
    // Zero stands for no time, and times before 1970 are not shown either; data() then leaves the
    // time out of the row.
    if (ticks == 0) return QString();
    constexpr std::uint64_t kTicksTo1970 = 116444736000000000ull;
    if (ticks < kTicksTo1970) return QString();
    // Ten thousand ticks make a millisecond: 10,000,000 ticks past the 1970 offset become 1000 ms,
    // one second after the epoch.
    QDateTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>((ticks - kTicksTo1970) / 10000));
    return QLocale().toString(time, QLocale::ShortFormat);
}

}  // namespace

MessageListModel::MessageListModel(IMAPISession* session, const messages::ContactDirectory& contacts, QObject* parent)
    : QAbstractListModel(parent), session_(session), contacts_(contacts) {}

void MessageListModel::ShowFolder(const messages::EntryId& folderId) {
    beginResetModel();
    found_.clear();
    contents_ = std::make_unique<messages::FolderContents>(session_, folderId);
    // Loaded inside the reset, so the view does not ask for rows until the new count is known.
    contents_->Load();
    endResetModel();
}

void MessageListModel::ShowFound(std::vector<messages::FoundMessage> found) {
    beginResetModel();
    // Dropping the folder is what makes the other methods turn to found_.
    contents_.reset();
    found_ = std::move(found);
    endResetModel();
}

void MessageListModel::Reload() {
    // Found rows have no folder to read again, so they stay as they are.
    if (!contents_) return;
    beginResetModel();
    contents_->Load();
    endResetModel();
}

void MessageListModel::Changed(const messages::EntryId& entryId) {
    // A message that is not in the shown rows needs no update. The row's position is kept here; a
    // change that adds, removes or reorders messages needs Reload instead.
    std::optional<int> row = RowOf(entryId);
    if (!row) return;
    if (contents_) {
        // Forgets the cached row; the signal below makes the view ask for it, and it is then read
        // afresh. A found row is replaced directly, and keeps its old summary if the message can
        // no longer be read.
        contents_->Forget(entryId);
    } else if (std::optional<messages::MessageSummary> summary = messages::ReadSummary(session_, entryId)) {
        found_[static_cast<std::size_t>(*row)].summary = std::move(*summary);
    }
    emit dataChanged(index(*row), index(*row));
}

std::optional<int> MessageListModel::RowOf(const messages::EntryId& entryId) const {
    if (contents_) {
        std::optional<std::size_t> row = contents_->RowOf(entryId);
        return row ? std::optional<int>(static_cast<int>(*row)) : std::nullopt;
    }
    for (std::size_t i = 0; i < found_.size(); ++i) {
        if (found_[i].summary.entryId == entryId) return static_cast<int>(i);
    }
    return std::nullopt;
}

messages::EntryId MessageListModel::IdAt(int row) const {
    // A row outside the list, such as -1 for no selection, gives an empty id.
    if (row < 0 || row >= rowCount()) return {};
    return contents_ ? contents_->IdAt(static_cast<std::size_t>(row)) : found_[static_cast<std::size_t>(row)].summary.entryId;
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    if (parent.isValid()) return 0;
    return static_cast<int>(contents_ ? contents_->Count() : found_.size());
}

// Does not check the row itself; data() does so before calling it.
const messages::MessageSummary& MessageListModel::SummaryAt(int row) const {
    return contents_ ? contents_->At(static_cast<std::size_t>(row)) : found_[static_cast<std::size_t>(row)].summary;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    switch (role) {
        case Qt::DisplayRole: {
            const messages::MessageSummary& summary = SummaryAt(index.row());
            QString who = ToQString(contacts_.Shown(summary.number));
            // The placeholder is chosen before "To" is added, so an outgoing message without a
            // number reads "To (no recipient)".
            if (who.isEmpty()) who = summary.outgoing ? tr("(no recipient)") : tr("(unknown sender)");
            if (summary.outgoing) who = tr("To %1").arg(who);
            QString first = ToQString(messages::FirstLine(summary.text));
            if (summary.multimedia) first = tr("[MMS] %1").arg(first);
            QString head = who;
            QString time = TimeText(summary.time);
            if (!time.isEmpty()) head += QStringLiteral("  ·  ") + time;
            // Found messages can come from different folders, so their rows name the folder. In a
            // folder view it would be the same on every row.
            if (!contents_) head += QStringLiteral("  ·  ") + ToQString(found_[static_cast<std::size_t>(index.row())].folderPath);
            return head + QLatin1Char('\n') + first;
        }
        case Qt::FontRole: {
            QFont font;
            const messages::MessageSummary& summary = SummaryAt(index.row());
            // Outgoing messages are never bold, even if their read flag is not set.
            font.setBold(!summary.read && !summary.outgoing);
            return font;
        }
        case Qt::AccessibleTextRole: return data(index, Qt::DisplayRole);
        case EntryIdRole: {
            messages::EntryId id = IdAt(index.row());
            // QByteArray copies the bytes here, so the value stays valid after the local id is
            // gone.
            return QByteArray(reinterpret_cast<const char*>(id.data()), static_cast<qsizetype>(id.size()));
        }
        default: return {};
    }
}
