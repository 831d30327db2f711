// Finding messages: by a word of their text, by a number, or by the name of
// the contact a number belongs to, over every folder the application shows
// (the hidden messages' store only when it is shown). And the conversation
// with one number: every message from it and to it, oldest first.
//
// Both read each folder's contents table once; only messages of ours that
// the text did not match have their recipient read.
#pragma once

#include <string>
#include <vector>

#include "tools/messages/ContactDirectory.h"
#include "tools/messages/MessageSummary.h"

namespace messages {

struct FoundMessage {
    MessageSummary summary;
    std::u16string folderPath;
};

// The messages whose text contains `query` without regard to letter case,
// whose number contains the query's digits (a query of at least one digit
// and only digits, spaces, "+", "-", "(", ")"), or whose number belongs to a
// contact whose name contains it. Folders in ListFolders order, messages in
// folder order. Nothing for an empty query.
std::vector<FoundMessage> SearchMessages(IMAPISession* session, const ContactDirectory& contacts,
                                         const std::u16string& query, bool withHidden);

// Every message received from or sent to `number` (compared as
// NormalizedNumber), oldest first (messages of the same time in folder
// order), outside the hidden messages' store.
std::vector<FoundMessage> Conversation(IMAPISession* session, const std::u16string& number);

}  // namespace messages
