// Test helpers that reach the device's first message store ("SMS") and the
// folders its properties name, as a program new to the store would.
#pragma once

#include <gtest/gtest.h>

#include "platform/messaging/MapiSession.h"

namespace quilltest {

// The first store of the session's stores table.
inline ComPtr<IMsgStore> OpenFirstStore(IMAPISession* session) {
    ComPtr<IMsgStore> store;
    ComPtr<IMAPITable> stores;
    EXPECT_EQ(session->GetMsgStoresTable(0, stores.Put()), S_OK);
    SRowSet* raw = nullptr;
    EXPECT_EQ(stores->QueryRows(1, 0, &raw), S_OK);
    RowSet rows(raw);
    const SBinary& id = rows->aRow[0].lpProps[0].Value.bin;
    EXPECT_EQ(session->OpenMsgStore(0, id.cb, id.lpb, nullptr, 0, store.Put()), S_OK);
    return store;
}

// The folder whose entry id the store property `tag` holds, opened through `opener`.
template <class Opener>
ComPtr<IMAPIFolder> OpenFolderOfProperty(IMsgStore* store, Opener* opener, ULONG tag) {
    SPropTagArray tags{1, &tag};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    EXPECT_EQ(store->GetProps(&tags, 0, &count, &raw), S_OK);
    MapiBuffer<SPropValue> values(raw);
    ULONG type = 0;
    ComPtr<IUnknown> object;
    EXPECT_EQ(opener->OpenEntry(values[0].Value.bin.cb, values[0].Value.bin.lpb, nullptr, 0, &type, object.Put()),
              S_OK);
    return object.As<IMAPIFolder>();
}

}  // namespace quilltest
