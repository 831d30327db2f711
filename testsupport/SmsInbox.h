// For the helper programs of the tests that play a second program on the
// device: a MAPI session, the device's one message store and its receive
// folder, opened step by step with the name of the step that failed.
#pragma once

#include "platform/messaging/MapiSession.h"

namespace quilltest {

struct SmsInbox {
    ComPtr<IMAPISession> session;
    ComPtr<IMsgStore> store;
    ComPtr<IMAPIFolder> inbox;
};

// Opens `opened`; returns nullptr, or the name of the call that failed.
inline const char* OpenSmsInbox(SmsInbox& opened) {
    if (FAILED(MAPILogonEx(0, nullptr, nullptr, 0, opened.session.Put()))) return "MAPILogonEx";
    ComPtr<IMAPITable> stores;
    if (FAILED(opened.session->GetMsgStoresTable(0, stores.Put()))) return "GetMsgStoresTable";
    SRowSet* raw = nullptr;
    if (FAILED(stores->QueryRows(1, 0, &raw))) return "QueryRows";
    RowSet rows(raw);
    if (rows->cRows != 1) return "the SMS store";
    const SBinary& storeId = rows->aRow[0].lpProps[0].Value.bin;
    if (FAILED(opened.session->OpenMsgStore(0, storeId.cb, storeId.lpb, nullptr, 0, opened.store.Put()))) {
        return "OpenMsgStore";
    }
    ULONG inboxSize = 0;
    ENTRYID* inboxId = nullptr;
    if (FAILED(opened.store->GetReceiveFolder(nullptr, 0, &inboxSize, &inboxId, nullptr))) {
        return "GetReceiveFolder";
    }
    MapiBuffer<ENTRYID> inboxHeld(inboxId);
    ULONG type = 0;
    ComPtr<IUnknown> object;
    if (FAILED(opened.session->OpenEntry(inboxSize, inboxId, nullptr, 0, &type, object.Put()))) return "OpenEntry";
    opened.inbox = object.As<IMAPIFolder>();
    if (!opened.inbox) return "the inbox";
    return nullptr;
}

}  // namespace quilltest
