// The folders the messaging application offers: every folder of every
// message store of the phone (the standard folders of the store "SMS" and
// every folder a Store rule made), with their counts of messages and of
// unread messages. The store of hidden messages is left out unless asked
// for: what the user hid is neither shown nor counted.
#pragma once

#include <string>
#include <vector>

#include "tools/phone/PhoneStore.h"

namespace messages {

// The display name of the store that hidden messages are moved into.
inline constexpr char16_t kHiddenStoreName[] = u"Hided";

struct MessageFolder {
    std::u16string path;   // folder path: "SMS/Inbox", "Hided/SMS/Inbox"
    phone::EntryId entryId;
    unsigned messages = 0;
    unsigned unread = 0;   // received and not read yet
    bool hidden = false;   // a folder of the hidden messages' store
};

// Whether the folder path lies in the hidden messages' store.
bool IsHiddenPath(const std::u16string& path);

// Whether ListFolders counts each folder's messages, which reads the flags
// of every message.
enum class FolderCounts { Counted, Uncounted };

// The folders of every store, stores in creation order, folders depth first;
// the hidden store's only `withHidden`. Uncounted, or when a folder's
// messages cannot be read, its counts are 0. Empty when the stores cannot
// be listed.
std::vector<MessageFolder> ListFolders(IMAPISession* session, bool withHidden,
                                       FolderCounts counts = FolderCounts::Counted);

// The entry id of the store folder that the property names (the Deleted
// Items, Drafts, Sent Items or Outbox of the store "SMS"); empty when unknown.
phone::EntryId SmsStoreFolder(phone::PhoneSession& session, ULONG tag);

}  // namespace messages
