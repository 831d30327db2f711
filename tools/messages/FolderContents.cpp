/*
 * Serves a folder's messages by row from two parallel vectors: entry ids, all read by Load, and
 * optional summaries, which ReadPage fills a page at a time when At meets an empty slot. Load has
 * to come first, and again to notice messages that came or went, since the rows stay fixed in
 * between.
 */
#include "tools/messages/FolderContents.h"

#include <algorithm>

namespace messages {

FolderContents::FolderContents(IMAPISession* session, EntryId folderId)
    : session_(session), folderId_(std::move(folderId)) {}

bool FolderContents::Load() {
    ids_.clear();
    summaries_.clear();
    summariesRead_ = 0;
    ComPtr<IMAPIFolder> folder = phone::OpenFolder(session_, folderId_);
    ComPtr<IMAPITable> table;
    if (!folder || FAILED(folder->GetContentsTable(0, table.Put()))) return false;
    static const ULONG kColumns[] = {PR_ENTRYID};
    SPropTagArray columns{1, kColumns};
    SRowSet* raw = nullptr;
    if (FAILED(table->SetColumns(&columns, 0)) || FAILED(table->QueryRows(1 << 30, 0, &raw))) return false;
    RowSet rows(raw);
    ids_.reserve(rows->cRows);
    // The table lists messages in the order they came into the folder; the
    // list shows the newest first.
    for (ULONG i = rows->cRows; i > 0; --i) ids_.push_back(phone::BinaryValue(rows->aRow[i - 1].lpProps[0], PR_ENTRYID));
    summaries_.resize(ids_.size());
    return true;
}

// The reference holds until the next Load or a Forget of this message: ReadPage neither resizes
// the vector nor touches filled slots.
const MessageSummary& FolderContents::At(std::size_t row) {
    if (!summaries_[row]) ReadPage(row / kPageSize);
    return *summaries_[row];
}

void FolderContents::ReadPage(std::size_t page) {
    // The last page may be short: of 100 messages, row 70 lies on page 1, which covers rows 64 to
    // 99.
    std::size_t end = std::min(ids_.size(), (page + 1) * kPageSize);
    for (std::size_t row = page * kPageSize; row < end; ++row) {
        if (summaries_[row]) continue;
        std::optional<MessageSummary> summary = ReadSummary(session_, ids_[row]);
        // An unreadable message still fills its slot, because At dereferences it right after this
        // call.
        if (!summary) {
            summary.emplace();
            summary->entryId = ids_[row];
        }
        summaries_[row] = std::move(summary);
        ++summariesRead_;
    }
}

std::optional<std::size_t> FolderContents::RowOf(const EntryId& entryId) const {
    auto found = std::find(ids_.begin(), ids_.end(), entryId);
    if (found == ids_.end()) return std::nullopt;
    return static_cast<std::size_t>(found - ids_.begin());
}

void FolderContents::Forget(const EntryId& entryId) {
    if (std::optional<std::size_t> row = RowOf(entryId)) summaries_[*row].reset();
}

}  // namespace messages
