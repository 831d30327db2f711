// IMAPITable: a table of the rows of a store list, a folder's subfolders or
// messages, or a message's recipients or attachments.
//
// The rows (with the stored values of their columns) are taken when the
// table is first read, after SetColumns if any, in the order the objects
// were created, and do not change after that; changes made while a table is
// walked show in the next table.
// Failure injection names: "IMAPITable::SetColumns", "IMAPITable::QueryRows",
// "IMAPITable::GetRowCount", "IMAPITable::SeekRow".
#pragma once

#include "platform/base/Com.h"
#include "platform/messaging/MapiTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

using BOOKMARK = ULONG;
inline constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
inline constexpr BOOKMARK BOOKMARK_CURRENT = 1;
inline constexpr BOOKMARK BOOKMARK_END = 2;

class IMAPITable : public IUnknown {
public:
    static constexpr IID kIid = {0x9E1D0004, 0x4D51, 0x4C6D,
                                 {0x8A, 0x10, 0x51, 0x4D, 0x41, 0x50, 0x49, 0x04}};

    // The columns of every row from now on, in this order.
    virtual HRESULT SetColumns(const SPropTagArray* columns, ULONG flags) = 0;
    // The number of rows.
    virtual HRESULT GetRowCount(ULONG flags, ULONG* count) = 0;
    // Moves the cursor `rowCount` rows from `origin`; *sought (may be null)
    // gets the rows actually moved.
    virtual HRESULT SeekRow(BOOKMARK origin, LONG rowCount, LONG* sought) = 0;
    // The next `rowCount` rows (or fewer at the end: cRows 0 past the last
    // row) in a new row set freed with FreeProws; each row holds the columns
    // in order, a missing one as a PT_ERROR value.
    virtual HRESULT QueryRows(LONG rowCount, ULONG flags, SRowSet** rows) = 0;
};

#pragma GCC visibility pop
