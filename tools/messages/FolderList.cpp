/*
 * Builds the folder list from phone::AllFolders, dropping store-level entries and, unless asked
 * for, hidden ones, then opens each kept folder to count its messages when counts are wanted.
 * SmsStoreFolder stands apart: it looks up one folder of the SMS store by property tag.
 */
#include "tools/messages/FolderList.h"

namespace messages {
namespace {

void Count(IMAPISession* session, MessageFolder& folder) {
    ComPtr<IMAPIFolder> opened = phone::OpenFolder(session, folder.entryId);
    ComPtr<IMAPITable> table;
    if (!opened || FAILED(opened->GetContentsTable(0, table.Put()))) return;
    static const ULONG kColumns[] = {PR_MESSAGE_FLAGS};
    SPropTagArray columns{1, kColumns};
    SRowSet* raw = nullptr;
    if (FAILED(table->SetColumns(&columns, 0)) || FAILED(table->QueryRows(1 << 30, 0, &raw))) return;
    RowSet rows(raw);
    folder.messages = rows->cRows;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue& flags = rows->aRow[i].lpProps[0];
        // A property that could not be read comes back under another tag, so its value is not
        // used; with flags of 0 the message counts as unread.
        ULONG value = flags.ulPropTag == PR_MESSAGE_FLAGS ? flags.Value.ul : 0;
        // What this phone wrote is not waiting to be read.
        if ((value & (MSGFLAG_READ | MSGFLAG_FROMME)) == 0) ++folder.unread;
    }
}

}  // namespace

bool IsHiddenPath(const std::u16string& path) {
    std::u16string_view store(kHiddenStoreName);
    // The store name must be the whole first part of the path: "Hided" and "Hided/SMS" match,
    // "Hided2/SMS" does not.
    return path.size() >= store.size() && path.compare(0, store.size(), store) == 0 &&
           (path.size() == store.size() || path[store.size()] == u'/');
}

std::vector<MessageFolder> ListFolders(IMAPISession* session, bool withHidden, FolderCounts counts) {
    std::vector<MessageFolder> folders;
    for (phone::FolderInfo& info : phone::AllFolders(session)) {
        MessageFolder folder;
        folder.path = std::move(info.path);
        folder.entryId = std::move(info.entryId);
        folder.hidden = IsHiddenPath(folder.path);
        // Both skips come before Count, so a folder that is left out costs no table read.
        if (folder.hidden && !withHidden) continue;
        // The top of a store holds no messages of its own.
        if (folder.path.find(u'/') == std::u16string::npos) continue;
        if (counts == FolderCounts::Counted) Count(session, folder);
        folders.push_back(std::move(folder));
    }
    return folders;
}

phone::EntryId SmsStoreFolder(phone::PhoneSession& session, ULONG tag) {
    ComPtr<IMsgStore> store = session.SmsStore();
    return store ? phone::StoreFolderId(store.Get(), tag) : phone::EntryId();
}

}  // namespace messages
