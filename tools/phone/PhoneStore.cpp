/*
 * Wraps the MAPI calls with which the phone's commands reach the message store: logging on,
 * finding stores, folders and messages, and reading their properties. Entry ids link the parts:
 * table rows and properties yield them through BinaryValue, OpenFolder and OpenMessage turn them
 * into objects, and the hex functions carry them through text. Failures come back as null, empty
 * or no value, so callers test each result before using it. AllFolders builds folder paths from
 * the store downwards, FolderPathOf from a folder upwards.
 */
#include "tools/phone/PhoneStore.h"

#include <cstdio>

#include "platform/base/FileTime.h"
#include "platform/messaging/MapiReadScope.h"
#include "tools/phone/ProgramName.h"

namespace phone {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The order of `columns` is the order of lpProps in each row, so callers index lpProps by
// position. The huge row count asks for the whole table in one call; null means that a call
// failed, not that the table is empty.
RowSet QueryAll(IMAPITable* table, std::initializer_list<ULONG> columns) {
    std::vector<ULONG> tags(columns);
    SPropTagArray columnTags{static_cast<ULONG>(tags.size()), tags.data()};
    if (FAILED(table->SetColumns(&columnTags, 0))) return nullptr;
    SRowSet* raw = nullptr;
    if (FAILED(table->QueryRows(1 << 30, 0, &raw))) return nullptr;
    return RowSet(raw);
}

// Walks depth first, so a folder stands in the list before its subfolders. Under the parent path
// "SMS" a folder Inbox becomes "SMS/Inbox", and that path is the parent path one level down.
void AddFolders(IMAPISession* session, IMAPIFolder* parent, const std::u16string& parentPath,
                std::vector<FolderInfo>& folders, int depth) {
    // The store has no cycles, but a bound keeps a damaged one finite.
    if (depth > 100) return;
    ComPtr<IMAPITable> table;
    if (FAILED(parent->GetHierarchyTable(0, table.Put()))) return;
    RowSet rows = QueryAll(table.Get(), {PR_ENTRYID, PR_DISPLAY_NAME});
    if (!rows) return;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        FolderInfo info{parentPath + u"/" + TextValue(row.lpProps[1], PR_DISPLAY_NAME).value_or(u""),
                        BinaryValue(row.lpProps[0], PR_ENTRYID)};
        // Listed before it is opened: a folder that cannot be opened still appears, only without
        // its subfolders.
        folders.push_back(info);
        ComPtr<IMAPIFolder> child = OpenFolder(session, info.entryId);
        if (child) AddFolders(session, child.Get(), info.path, folders, depth + 1);
    }
}

}  // namespace

// Two upper-case digits for each byte, with leading zeros kept: the byte 10 becomes "0A".
// ParseEntryIdHex relies on these pairs.
std::string EntryIdHex(std::span<const BYTE> entryId) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (BYTE byte : entryId) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// Accepts both letter cases, but one bad digit, an odd length or an empty text refuses the whole
// id. "3C" gives 3 * 16 + 12 = 60.
std::optional<EntryId> ParseEntryIdHex(const std::string& hex) {
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    EntryId id;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]);
        int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        id.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return id;
}

PhoneSession::PhoneSession() {
    if (FAILED(MAPILogonEx(0, nullptr, nullptr, 0, session_.Put()))) {
        std::fprintf(stderr, "%s: the message store cannot be opened\n", ProgramName());
        session_.Reset();
    }
}

PhoneSession::~PhoneSession() {
    // Without a logon there is no session to log off.
    if (session_) session_->Logoff(0, 0, 0);
}

// Needs a session that was opened, as session_ is used without a test; SendOutbox checks Valid()
// first.
ComPtr<IMsgStore> PhoneSession::SmsStore() const {
    platform::MessageReadScope reading(session_.Get());
    ComPtr<IMAPITable> table;
    if (FAILED(session_->GetMsgStoresTable(0, table.Put()))) return nullptr;
    RowSet rows = QueryAll(table.Get(), {PR_ENTRYID, PR_DISPLAY_NAME});
    if (!rows) return nullptr;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        // A row without a display name yields no value, which is unequal to the name and so is
        // skipped too.
        if (TextValue(row.lpProps[1], PR_DISPLAY_NAME) != u"SMS") continue;
        EntryId id = BinaryValue(row.lpProps[0], PR_ENTRYID);
        ComPtr<IMsgStore> store;
        if (SUCCEEDED(session_->OpenMsgStore(0, static_cast<ULONG>(id.size()), id.data(), nullptr, MAPI_MODIFY,
                                             store.Put()))) {
            return store;
        }
    }
    std::fprintf(stderr, "%s: the phone has no SMS store\n", ProgramName());
    return nullptr;
}

std::vector<FolderInfo> AllFolders(IMAPISession* session) {
    platform::MessageReadScope reading(session);
    std::vector<FolderInfo> folders;
    ComPtr<IMAPITable> table;
    if (FAILED(session->GetMsgStoresTable(0, table.Put()))) return folders;
    RowSet rows = QueryAll(table.Get(), {PR_ENTRYID, PR_DISPLAY_NAME});
    if (!rows) return folders;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        std::u16string storeName = TextValue(row.lpProps[1], PR_DISPLAY_NAME).value_or(u"");
        EntryId id = BinaryValue(row.lpProps[0], PR_ENTRYID);
        ComPtr<IMsgStore> store;
        if (FAILED(session->OpenMsgStore(0, static_cast<ULONG>(id.size()), id.data(), nullptr, 0, store.Put()))) {
            continue;
        }
        EntryId topId = StoreFolderId(store.Get(), PR_IPM_SUBTREE_ENTRYID);
        // The store itself is listed first, under its bare name, even when its top folder cannot
        // be found; topId is then empty and OpenFolder returns null.
        folders.push_back({storeName, topId});
        ComPtr<IMAPIFolder> top = OpenFolder(session, topId);
        if (top) AddFolders(session, top.Get(), storeName, folders, 0);
    }
    return folders;
}

EntryId StoreFolderId(IMsgStore* store, ULONG tag) {
    MapiBuffer<SPropValue> values = ReadProps(store, {tag});
    return values ? BinaryValue(values[0], tag) : EntryId();
}

// The id alone does not tell what it names, so the type reported by OpenEntry decides: a message's
// id gives null here, as a folder's does in OpenMessage.
ComPtr<IMAPIFolder> OpenFolder(IMAPISession* session, std::span<const BYTE> entryId) {
    if (entryId.empty()) return nullptr;
    ComPtr<IUnknown> object;
    ULONG type = 0;
    if (FAILED(session->OpenEntry(static_cast<ULONG>(entryId.size()), entryId.data(), nullptr, MAPI_MODIFY, &type,
                                  object.Put())) ||
        type != MAPI_FOLDER) {
        return nullptr;
    }
    return object.As<IMAPIFolder>();
}

ComPtr<IMessage> OpenMessage(IMAPISession* session, std::span<const BYTE> entryId) {
    if (entryId.empty()) return nullptr;
    ComPtr<IUnknown> object;
    ULONG type = 0;
    if (FAILED(session->OpenEntry(static_cast<ULONG>(entryId.size()), entryId.data(), nullptr, MAPI_MODIFY, &type,
                                  object.Put())) ||
        type != MAPI_MESSAGE) {
        return nullptr;
    }
    return object.As<IMessage>();
}

std::u16string FolderPathOf(IMAPISession* session, std::span<const BYTE> folderId) {
    platform::MessageReadScope reading(session);
    std::u16string path;
    EntryId current(folderId.begin(), folderId.end());
    bool aboveTop = false;
    // Ends the climb if damaged parents form a loop. AddFolders lists at most 101 levels, which
    // with IPM.Root and the folder above it makes 103 steps, so the bound cuts off none of those.
    for (int depth = 0; depth < 110; ++depth) {
        ComPtr<IMAPIFolder> folder = OpenFolder(session, current);
        if (!folder) return u"";
        MapiBuffer<SPropValue> values = ReadProps(folder.Get(), {PR_PARENT_ENTRYID, PR_DISPLAY_NAME});
        if (!values) return u"";
        std::u16string name = TextValue(values[1], PR_DISPLAY_NAME).value_or(u"");
        if (aboveTop) return path.empty() ? name : name + u"/" + path;
        if (name == u"IPM.Root") {
            aboveTop = true;
        } else {
            path = path.empty() ? name : name + u"/" + path;
        }
        EntryId parent = BinaryValue(values[0], PR_PARENT_ENTRYID);
        // A folder with no parent, or that is its own parent, is the top: the path ends without
        // IPM.Root having led to a name above it.
        if (parent.empty() || parent == current) return path;
        current = parent;
    }
    return u"";
}

// The values stand in the order of `tags`, one for each. A property the object lacks does not fail
// the call; its entry carries another tag, which is why callers compare ulPropTag or use TextValue
// and BinaryValue.
MapiBuffer<SPropValue> ReadProps(IMAPIProp* object, std::initializer_list<ULONG> tags) {
    std::vector<ULONG> list(tags);
    SPropTagArray tagArray{static_cast<ULONG>(list.size()), list.data()};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(object->GetProps(&tagArray, MAPI_UNICODE, &count, &raw)) || count != list.size()) {
        MAPIFreeBuffer(raw);
        return nullptr;
    }
    return MapiBuffer<SPropValue>(raw);
}

std::optional<std::u16string> TextValue(const SPropValue& value, ULONG tag) {
    // The tag is compared before the union is read, since under another tag these bytes are no
    // text pointer.
    if (value.ulPropTag != tag || value.Value.lpszW == nullptr) return std::nullopt;
    return std::u16string(value.Value.lpszW);
}

// Returns a copy that outlives the row or buffer it came from; a missing value is an empty id,
// which OpenFolder and OpenMessage refuse.
EntryId BinaryValue(const SPropValue& value, ULONG tag) {
    if (value.ulPropTag != tag || value.Value.bin.lpb == nullptr) return {};
    return EntryId(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
}

// The time is in UTC, as FILETIME properties in MAPI are.
FILETIME Now() {
    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    return time;
}

}  // namespace phone
