/*
 * Carries out a bubble's buttons through the MAPI session, the shell and the desktop. Work on a
 * message starts from its entry id: the object is opened, its type checked, and the values needed
 * are copied out before their MAPI buffer is freed. Deleting must also find the store that holds
 * the message, because the Deleted Items folder is named by a property of the store.
 */
#include "platform/shell/MessageBubble.h"

#include <vector>

#include "platform/base/Utf.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/messaging/MapiFolder.h"
#include "platform/messaging/MapiMessage.h"
#include "platform/messaging/MapiStore.h"
#include "platform/messaging/MapiTable.h"
#include "platform/shell/Shell.h"

namespace platform {
namespace {

using Bytes = std::vector<BYTE>;

// Copies the bytes, so the result outlives the MAPI buffer. The tag is compared because MAPI
// answers a property it cannot give with type PT_ERROR, and then bin is not the valid member.
Bytes BinaryOf(const SPropValue& value, ULONG tag) {
    if (value.ulPropTag != tag || value.Value.bin.lpb == nullptr) return {};
    return Bytes(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
}

// One binary property of an object; empty when it has none.
Bytes ReadBinary(IMAPIProp* object, ULONG tag) {
    SPropTagArray tags{1, &tag};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(object->GetProps(&tags, 0, &count, &raw)) || count != 1) {
        // raw may be filled although the count is wrong, so it is freed here; past this point
        // MapiBuffer owns it.
        MAPIFreeBuffer(raw);
        return {};
    }
    MapiBuffer<SPropValue> values(raw);
    return BinaryOf(values[0], tag);
}

// T must be the interface that belongs to wantedType. The type is compared before the cast, so the
// id of another kind of object gives null, as do an empty id and a failed open.
template <typename T>
ComPtr<T> OpenAs(IMAPISession* session, std::span<const BYTE> id, ULONG wantedType) {
    if (id.empty()) return nullptr;
    ComPtr<IUnknown> object;
    ULONG type = 0;
    if (FAILED(session->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, MAPI_MODIFY, &type,
                                  object.Put())) ||
        type != wantedType) {
        return nullptr;
    }
    return object.As<T>();
}

// The store that holds the entry: a store opens only its own entries.
ComPtr<IMsgStore> StoreHolding(IMAPISession* session, std::span<const BYTE> entryId) {
    ComPtr<IMAPITable> table;
    if (FAILED(session->GetMsgStoresTable(0, table.Put()))) return nullptr;
    ULONG column = PR_ENTRYID;
    SPropTagArray columns{1, &column};
    SRowSet* raw = nullptr;
    // With a single column set, the entry id is lpProps[0] of a row. The huge count asks for the
    // whole table in one call.
    if (FAILED(table->SetColumns(&columns, 0)) || FAILED(table->QueryRows(1 << 30, 0, &raw))) return nullptr;
    RowSet rows(raw);
    for (ULONG i = 0; i < rows->cRows; ++i) {
        Bytes storeId = BinaryOf(rows->aRow[i].lpProps[0], PR_ENTRYID);
        ComPtr<IMsgStore> store;
        if (FAILED(session->OpenMsgStore(0, static_cast<ULONG>(storeId.size()), storeId.data(), nullptr,
                                         MAPI_MODIFY, store.Put()))) {
            // A store that cannot be opened is passed over, as the entry may lie in a later one.
            continue;
        }
        ComPtr<IUnknown> object;
        ULONG type = 0;
        if (SUCCEEDED(store->OpenEntry(static_cast<ULONG>(entryId.size()), entryId.data(), nullptr, 0, &type,
                                       object.Put()))) {
            return store;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<std::u16string> MessageSender(IMAPISession* session, std::span<const BYTE> entryId) {
    ComPtr<IMessage> message = OpenAs<IMessage>(session, entryId, MAPI_MESSAGE);
    if (!message) return std::nullopt;
    ULONG tag = PR_SENDER_EMAIL_ADDRESS;
    SPropTagArray tags{1, &tag};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(message->GetProps(&tags, MAPI_UNICODE, &count, &raw)) || count != 1) {
        MAPIFreeBuffer(raw);
        return std::nullopt;
    }
    MapiBuffer<SPropValue> values(raw);
    // An empty address counts as none, so a returned value has at least one character.
    if (values[0].ulPropTag != PR_SENDER_EMAIL_ADDRESS || values[0].Value.lpszW == nullptr ||
        *values[0].Value.lpszW == u'\0') {
        return std::nullopt;
    }
    return std::u16string(values[0].Value.lpszW);
}

bool ComposeTo(std::u16string_view number) {
    // Quoted, so that a number with blanks stays one argument, and its
    // quotes escaped: a sender's address comes from outside, and must not
    // add arguments of its own.
    std::u16string parameters = u"--compose \"";
    for (char16_t c : number) {
        if (c == u'"') parameters += u'\\';
        parameters += c;
    }
    parameters += u'"';
    SHELLEXECUTEINFO info;
    info.cbSize = sizeof info;
    info.lpFile = kMessagingApplication;
    // Only a pointer is passed, so the text must live until ShellExecuteEx returns.
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOW;
    return ShellExecuteEx(&info) != FALSE;
}

bool CallsCanBeMade() { return DesktopHandlesScheme("tel"); }

bool CallNumber(std::u16string_view number) {
    // Without this an empty number would go out as a bare "tel:".
    if (number.empty()) return false;
    return OpenOnDesktop("tel:" + ToUtf8(number));
}

bool MoveToDeletedItems(IMAPISession* session, std::span<const BYTE> entryId) {
    ComPtr<IMessage> message = OpenAs<IMessage>(session, entryId, MAPI_MESSAGE);
    ComPtr<IMsgStore> store = message ? StoreHolding(session, entryId) : nullptr;
    if (!store) return false;
    Bytes deletedId = ReadBinary(store.Get(), PR_IPM_WASTEBASKET_ENTRYID);
    Bytes parentId = ReadBinary(message.Get(), PR_PARENT_ENTRYID);
    // Both ids are copies, so the message can be released before its folder moves it.
    message.Reset();
    if (deletedId.empty() || parentId.empty()) return false;
    if (parentId == deletedId) return true;
    ComPtr<IMAPIFolder> parent = OpenAs<IMAPIFolder>(session, parentId, MAPI_FOLDER);
    ComPtr<IMAPIFolder> deleted = OpenAs<IMAPIFolder>(session, deletedId, MAPI_FOLDER);
    if (!parent || !deleted) return false;
    // SBinary takes a writable pointer, which the read-only span cannot give; the copy must stay
    // alive through CopyMessages.
    Bytes id(entryId.begin(), entryId.end());
    SBinary entry{static_cast<ULONG>(id.size()), id.data()};
    ENTRYLIST list{1, &entry};
    return SUCCEEDED(parent->CopyMessages(&list, nullptr, deleted.Get(), 0, nullptr, MESSAGE_MOVE));
}

}  // namespace platform
