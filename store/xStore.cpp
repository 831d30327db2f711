/*
 * Turns folder paths into open messaging objects, creating whatever is missing on the way.
 * OpenFolder tries its cache, then splits the path, gets the store through OpenStore, finds that
 * store's top folder and walks down one part at a time. OpenStore likewise tries its cache, then
 * the table of stores, then creation. Both remember entry ids rather than open objects, and hand
 * the caller a reference to release. Failed calls end the program, except for a stale cached
 * folder, which leads to a fresh walk.
 */
#include "store/xStore.h"

#include <span>

#include "foundation/FatalError.h"
#include "store/TableRows.h"

namespace {

// The private helpers report these places too, so an error names the public step rather than the
// helper.
constexpr char16_t kOpenStore[] = u"xStore::OpenStore";
constexpr char16_t kOpenFolder[] = u"xStore::OpenFolder";

xStore* programStore = nullptr;

// Copies the bytes, because the binary points into a buffer that is freed before the cache entry
// is used.
std::vector<BYTE> BytesOf(const SBinary& binary) {
    return std::vector<BYTE>(binary.lpb, binary.lpb + binary.cb);
}

// Reads the properties `tags` of `object`; a failure ends the program with
// "GetProps failed." at `place`.
MapiBuffer<SPropValue> GetPropsOrFail(IMAPIProp* object, std::span<const ULONG> tags,
                                      std::u16string_view place) {
    SPropTagArray tagArray{static_cast<ULONG>(tags.size()), tags.data()};
    ULONG count = 0;
    SPropValue* values = nullptr;
    // GetProps can succeed with a property missing, whose slot then carries an error tag. Callers
    // therefore compare ulPropTag before they read a value.
    if (FAILED(object->GetProps(&tagArray, 0, &count, &values)) || values == nullptr) {
        MAPIFreeBuffer(values);
        FatalError(u"GetProps failed.", place);
    }
    return MapiBuffer<SPropValue>(values);
}

}  // namespace

std::vector<std::u16string> SplitFolderPath(std::u16string_view path) {
    // Starting with one part means an empty path yields one empty part, so parts[0] exists for
    // every caller.
    std::vector<std::u16string> parts(1);
    for (char16_t c : path) {
        if (c == u'/') {
            // Checked before appending: 99 slashes give 100 parts and pass, the 100th slash ends
            // the program.
            if (parts.size() == MAX_FOLDER_PART) FatalError(u"MAX_FOLDER_PART exeed.", u"SplitFolderPath");
            parts.emplace_back();
            continue;
        }
        // A 99th character still fits (98 + 1 < 100); a 100th does not.
        if (parts.back().size() + 1 >= LEN_FOLDER_PART) {
            FatalError(u"LEN_FOLDER_PART exeed.", u"SplitFolderPath");
        }
        parts.back() += c;
    }
    return parts;
}

// Applies the limits of SplitFolderPath by counting alone, so a bad path gives false instead of
// ending the program. "SMS" has one part and fails; "SMS/" has two, the second empty, and passes.
bool NamesFolderBelowTop(std::u16string_view path) {
    std::size_t parts = 1;
    std::size_t partLength = 0;
    for (char16_t c : path) {
        if (c == u'/') {
            ++parts;
            partLength = 0;
        } else if (++partLength >= LEN_FOLDER_PART) {
            return false;
        }
    }
    return parts > 1 && parts <= MAX_FOLDER_PART;
}

IMsgStore* xStore::OpenStore(IMAPISession* session, std::u16string_view name) {
    if (IMsgStore* cached = OpenCachedStore(session, name)) return cached;
    IMsgStore* opened = FindStoreInTable(session, name);
    if (opened == nullptr) {
        // A string_view need not end in a null character, which CreateMsgStore relies on.
        std::u16string displayName(name);
        if (FAILED(session->CreateMsgStore(displayName.c_str(), 0, &opened)) || opened == nullptr) {
            FatalError(u"CreateMsgStore failed.", kOpenStore);
        }
    }
    ComPtr<IMsgStore> store = ComPtr<IMsgStore>::Adopt(opened);
    const ULONG tags[] = {PR_ENTRYID, PR_DISPLAY_NAME};
    MapiBuffer<SPropValue> values = GetPropsOrFail(store.Get(), tags, kOpenStore);
    // The cache keeps the name as it was asked for, not the display name read.
    if (stores_.size() < kStoreCacheCapacity && values[0].ulPropTag == PR_ENTRYID) {
        // Reached only after a cache miss, so a name is not entered twice.
        stores_.push_back({std::u16string(name), BytesOf(values[0].Value.bin)});
    }
    return store.Detach();
}

IMsgStore* xStore::OpenCachedStore(IMAPISession* session, std::u16string_view name) {
    for (const CacheEntry& entry : stores_) {
        if (entry.name != name) continue;
        IMsgStore* store = nullptr;
        // Unlike a cached folder, a cached store that no longer opens ends the program.
        if (FAILED(session->OpenMsgStore(0, static_cast<ULONG>(entry.entryId.size()), entry.entryId.data(),
                                         nullptr, 0, &store)) ||
            store == nullptr) {
            FatalError(u"OpenMsgStore failed.", kOpenStore);
        }
        return store;
    }
    return nullptr;
}

IMsgStore* xStore::FindStoreInTable(IMAPISession* session, std::u16string_view name) {
    ComPtr<IMAPITable> table;
    if (FAILED(session->GetMsgStoresTable(0, table.Put())) || !table) {
        FatalError(u"GetMsgStoresTable failed.", kOpenStore);
    }
    const ULONG columns[] = {PR_ENTRYID, PR_DISPLAY_NAME};
    SPropTagArray columnArray{2, columns};
    if (FAILED(table->SetColumns(&columnArray, 0))) FatalError(u"SetColumns failed.", kOpenStore);
    while (RowSet rows = NextRow(table.Get())) {
        const SRow& row = rows->aRow[0];
        // Columns arrive in the order set above. The tags are tested before lpszW is read, since a
        // row lacking a name holds an error code in that union.
        if (row.cValues < 2 || row.lpProps[0].ulPropTag != PR_ENTRYID ||
            row.lpProps[1].ulPropTag != PR_DISPLAY_NAME || name != row.lpProps[1].Value.lpszW) {
            continue;
        }
        const SBinary& entryId = row.lpProps[0].Value.bin;
        IMsgStore* store = nullptr;
        // The entry id lies inside the current row, so the store is opened before the row set is
        // released.
        if (FAILED(session->OpenMsgStore(0, entryId.cb, entryId.lpb, nullptr, 0, &store)) ||
            store == nullptr) {
            FatalError(u"OpenMsgStore failed.", kOpenStore);
        }
        return store;
    }
    return nullptr;
}

IMAPIFolder* xStore::OpenFolder(IMAPISession* session, std::u16string_view path) {
    if (IMAPIFolder* cached = OpenCachedFolder(session, path)) return cached;
    std::vector<std::u16string> parts = SplitFolderPath(path);
    ComPtr<IMsgStore> store = ComPtr<IMsgStore>::Adopt(OpenStore(session, parts[0]));
    ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(OpenTopFolder(store.Get()));
    store.Reset();
    // Part 0 is the store, already open. "SMS/Inbox/Sub" opens Inbox, then Sub inside it; "SMS"
    // skips the loop and returns the top folder.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        ComPtr<IMAPIFolder> next;
        // OPEN_IF_EXISTS makes one call serve both existing and missing folders.
        if (FAILED(folder->CreateFolder(FOLDER_GENERIC, parts[i].c_str(), nullptr, nullptr,
                                        MAPI_UNICODE | OPEN_IF_EXISTS, next.Put())) ||
            !next) {
            FatalError(u"CreateFolder failed.", kOpenFolder);
        }
        folder = std::move(next);
    }
    const ULONG tags[] = {PR_ENTRYID};
    MapiBuffer<SPropValue> values = GetPropsOrFail(folder.Get(), tags, kOpenFolder);
    if (folders_.size() < kFolderCacheCapacity && values[0].ulPropTag == PR_ENTRYID) {
        // A path whose older entry went stale is added a second time here.
        folders_.push_back({std::u16string(path), BytesOf(values[0].Value.bin)});
    }
    return folder.Detach();
}

IMAPIFolder* xStore::OpenCachedFolder(IMAPISession* session, std::u16string_view path) {
    for (const CacheEntry& entry : folders_) {
        if (entry.name != path) continue;
        ULONG type = 0;
        ComPtr<IUnknown> object;
        // A cached folder that was deleted meanwhile no longer opens; the
        // path is then resolved afresh.
        if (FAILED(session->OpenEntry(static_cast<ULONG>(entry.entryId.size()), entry.entryId.data(),
                                      nullptr, 0, &type, object.Put())) ||
            !object || type != MAPI_FOLDER) {
            // The search goes on because a later entry for the same path may hold the newer id.
            continue;
        }
        if (ComPtr<IMAPIFolder> folder = object.As<IMAPIFolder>()) return folder.Detach();
    }
    return nullptr;
}

IMAPIFolder* xStore::OpenTopFolder(IMsgStore* store) {
    const ULONG tags[] = {PR_IPM_SUBTREE_ENTRYID};
    MapiBuffer<SPropValue> values = GetPropsOrFail(store, tags, kOpenFolder);
    // A store without this property also reports "OpenEntry failed.", though no open was tried.
    if (values[0].ulPropTag != PR_IPM_SUBTREE_ENTRYID) FatalError(u"OpenEntry failed.", kOpenFolder);
    ULONG type = 0;
    ComPtr<IUnknown> object;
    const SBinary& entryId = values[0].Value.bin;
    if (FAILED(store->OpenEntry(entryId.cb, entryId.lpb, nullptr, 0, &type, object.Put())) || !object ||
        type != MAPI_FOLDER) {
        FatalError(u"OpenEntry failed.", kOpenFolder);
    }
    ComPtr<IMAPIFolder> folder = object.As<IMAPIFolder>();
    if (!folder) FatalError(u"OpenEntry failed.", kOpenFolder);
    return folder.Detach();
}

// Only ids are dropped; folders and stores already handed out stay open.
void xStore::Clear() {
    folders_.clear();
    stores_.clear();
}

void SetProgramStore(xStore* store) { programStore = store; }

xStore& ProgramStore() {
    if (programStore == nullptr) FatalError(u"xStore missing.", u"ProgramStore");
    return *programStore;
}
