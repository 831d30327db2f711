// A device with a logged-on session and the program's xStore, and small
// helpers that read the store directly through the platform calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/FailureInjection.h"
#include "platform/messaging/MapiSession.h"
#include "store/Session.h"
#include "store/xStore.h"
#include "testsupport/TestDevice.h"

namespace storetest {

using Bytes = std::vector<BYTE>;

class StoreTest : public quilltest::DeviceTest {
protected:
    StoreTest() : session_(ComPtr<IMAPISession>::Adopt(SessionLogon())) { SetProgramStore(&store_); }
    ~StoreTest() override { SetProgramStore(nullptr); }

    IMAPISession* Session() const { return session_.Get(); }

    ComPtr<IMAPIFolder> Folder(std::u16string_view path) {
        return ComPtr<IMAPIFolder>::Adopt(store_.OpenFolder(Session(), path));
    }

    xStore store_;
    ComPtr<IMAPISession> session_;
};

// One property of an object; the value's tag is PT_ERROR when it is missing.
inline SPropValue ReadProp(IMAPIProp* object, ULONG tag, MapiBuffer<SPropValue>& holder) {
    SPropTagArray tags{1, &tag};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    EXPECT_EQ(object->GetProps(&tags, 0, &count, &raw), S_OK);
    holder.reset(raw);
    return raw[0];
}

inline Bytes EntryIdOf(IMAPIProp* object) {
    MapiBuffer<SPropValue> holder;
    SPropValue value = ReadProp(object, PR_ENTRYID, holder);
    return Bytes(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
}

inline std::u16string DisplayNameOf(IMAPIProp* object) {
    MapiBuffer<SPropValue> holder;
    SPropValue value = ReadProp(object, PR_DISPLAY_NAME, holder);
    return value.ulPropTag == PR_DISPLAY_NAME ? std::u16string(value.Value.lpszW) : u"<none>";
}

// Every row of a table with its columns as they come.
inline std::vector<RowSet> AllRows(IMAPITable* table) {
    std::vector<RowSet> rows;
    for (;;) {
        SRowSet* raw = nullptr;
        if (FAILED(table->QueryRows(1, 0, &raw))) break;
        RowSet row(raw);
        if (row->cRows == 0) break;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The display names of a folder's subfolders, in table order.
inline std::vector<std::u16string> SubfolderNames(IMAPIFolder* folder) {
    ComPtr<IMAPITable> table;
    EXPECT_EQ(folder->GetHierarchyTable(0, table.Put()), S_OK);
    std::vector<std::u16string> names;
    for (RowSet& row : AllRows(table.Get())) names.emplace_back(row->aRow[0].lpProps[1].Value.lpszW);
    return names;
}

inline std::vector<std::u16string> StoreNames(IMAPISession* session) {
    ComPtr<IMAPITable> table;
    EXPECT_EQ(session->GetMsgStoresTable(0, table.Put()), S_OK);
    std::vector<std::u16string> names;
    for (RowSet& row : AllRows(table.Get())) names.emplace_back(row->aRow[0].lpProps[1].Value.lpszW);
    return names;
}

}  // namespace storetest
