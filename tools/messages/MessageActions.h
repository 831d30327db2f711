// What the user does with one message: open it (which marks it read, as the
// phone's messaging application does, so that the engine's store watch and
// its "after read" rules see it), move it to a folder, delete it (into
// Deleted Items, and from there for good), and save an MMS attachment to a
// file for the desktop to open.
//
// Every call reports failure as its result; nothing ends the program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/messages/MessageSummary.h"

namespace messages {

struct MessageAttachment {
    ULONG number = 0;          // the message's number for it (PR_ATTACH_NUM)
    std::u16string fileName;   // as it came ("" when it has none)
    ULONG size = 0;
};

struct MessageDetail {
    MessageSummary summary;
    EntryId folderId;
    std::u16string folderPath;
    std::u16string body;       // an MMS's text part, where it has one
    std::vector<MessageAttachment> attachments;
};

// The whole of one message; nothing when it cannot be opened (it is gone).
std::optional<MessageDetail> ReadMessage(IMAPISession* session, const EntryId& entryId);

// Sets the read flag of the message, and only the flag, only when it is not
// set yet (a change the store reports as a change of PR_MESSAGE_FLAGS alone).
// False when the message cannot be opened or written.
bool MarkRead(IMAPISession* session, const EntryId& entryId);

// Moves the message into the folder `folderId` (keeping its entry id).
// False when either cannot be opened or the move fails.
bool MoveMessage(IMAPISession* session, const EntryId& entryId, const EntryId& folderId);

enum class Deletion {
    MovedToDeletedItems,
    DeletedForGood,
    Failed,
};

// Whether deleting the message removes it for good: it lies in the Deleted
// Items of its store (or its store has none).
bool DeletesForGood(phone::PhoneSession& session, const MessageDetail& message);

// Deletes the message: into the SMS store's Deleted Items, or for good
// when it is there already (DeletesForGood); the caller asks the user first.
Deletion DeleteMessage(phone::PhoneSession& session, const EntryId& entryId);

// Writes the data of attachment `number` of the message into `directory`
// (created when missing) under its file name (made safe: no folders, never
// empty) and returns the file's path; nothing when it cannot be read or
// written.
std::optional<std::filesystem::path> SaveAttachment(IMAPISession* session, const EntryId& entryId, ULONG number,
                                                    const std::filesystem::path& directory);

}  // namespace messages
