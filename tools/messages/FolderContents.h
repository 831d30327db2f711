// The messages of one folder for the message list, newest first, read
// lazily: Load takes only the folder's entry ids; a message's summary is read
// when a row of its page is first asked for, so that showing the first rows
// of a folder of 10,000 messages reads a page of them, not all.
//
// Not thread-safe: one thread (the window's) uses it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "tools/messages/MessageSummary.h"

namespace messages {

class FolderContents {
public:
    // How many summaries are read at once around a row asked for.
    static constexpr std::size_t kPageSize = 64;

    FolderContents(IMAPISession* session, EntryId folderId);

    // (Re)reads the folder's entry ids and forgets the summaries read; false
    // (and empty) when the folder cannot be opened or listed.
    bool Load();

    const EntryId& FolderId() const { return folderId_; }
    std::size_t Count() const { return ids_.size(); }
    const EntryId& IdAt(std::size_t row) const { return ids_[row]; }

    // The summary of row `row` (< Count()), reading its page when needed. A
    // message gone meanwhile has a summary with its entry id only.
    const MessageSummary& At(std::size_t row);

    // The row of the message, or nothing when the folder does not hold it.
    std::optional<std::size_t> RowOf(const EntryId& entryId) const;

    // Forgets the summary of one message, to be read again (it changed).
    void Forget(const EntryId& entryId);

    // How many summaries have been read since Load.
    std::size_t SummariesRead() const { return summariesRead_; }

private:
    void ReadPage(std::size_t page);

    IMAPISession* session_;
    EntryId folderId_;
    std::vector<EntryId> ids_;
    std::vector<std::optional<MessageSummary>> summaries_;
    std::size_t summariesRead_ = 0;
};

}  // namespace messages
