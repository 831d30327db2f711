// A second program for the tests of bulk commands under traffic: deletes the
// messages of the SMS inbox of the device in $QUILLMOOR_DEVICE one at a time,
// the last of the table first, as a transport taking messages over would,
// until the inbox is empty. With an argument N it stops after N deletions.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/MapiSession.h"

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "inbox_drainer: %s failed\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    long limit = argc == 2 ? std::atol(argv[1]) : -1;
    ComPtr<IMAPISession> session;
    if (FAILED(MAPILogonEx(0, nullptr, nullptr, 0, session.Put()))) return Fail("MAPILogonEx");
    ComPtr<IMAPITable> stores;
    if (FAILED(session->GetMsgStoresTable(0, stores.Put()))) return Fail("GetMsgStoresTable");
    SRowSet* raw = nullptr;
    if (FAILED(stores->QueryRows(1, 0, &raw))) return Fail("QueryRows");
    RowSet rows(raw);
    if (rows->cRows != 1) return Fail("the SMS store");
    const SBinary& storeId = rows->aRow[0].lpProps[0].Value.bin;
    ComPtr<IMsgStore> store;
    if (FAILED(session->OpenMsgStore(0, storeId.cb, storeId.lpb, nullptr, 0, store.Put()))) {
        return Fail("OpenMsgStore");
    }
    ULONG inboxSize = 0;
    ENTRYID* inboxId = nullptr;
    if (FAILED(store->GetReceiveFolder(nullptr, 0, &inboxSize, &inboxId, nullptr))) {
        return Fail("GetReceiveFolder");
    }
    MapiBuffer<ENTRYID> inboxHeld(inboxId);
    ULONG type = 0;
    ComPtr<IUnknown> object;
    if (FAILED(session->OpenEntry(inboxSize, inboxId, nullptr, 0, &type, object.Put()))) return Fail("OpenEntry");
    ComPtr<IMAPIFolder> inbox = object.As<IMAPIFolder>();
    if (!inbox) return Fail("the inbox");

    ComPtr<IMAPITable> contents;
    if (FAILED(inbox->GetContentsTable(0, contents.Put()))) return Fail("GetContentsTable");
    ULONG tag = PR_ENTRYID;
    SPropTagArray columns{1, &tag};
    if (FAILED(contents->SetColumns(&columns, 0))) return Fail("SetColumns");
    SRowSet* messagesRaw = nullptr;
    if (FAILED(contents->QueryRows(1 << 30, 0, &messagesRaw))) return Fail("QueryRows");
    RowSet messages(messagesRaw);
    long deleted = 0;
    for (ULONG i = messages->cRows; i-- > 0 && deleted != limit; ++deleted) {
        SBinary& id = messages->aRow[i].lpProps[0].Value.bin;
        ENTRYLIST list{1, &id};
        if (FAILED(inbox->DeleteMessages(&list, 0, nullptr, 0))) return Fail("DeleteMessages");
    }
    session->Logoff(0, 0, 0);
    return 0;
}
