// The messages of one folder, as the operations' tests and their second
// programs walk them. Needs no test framework, so that a program a test
// starts can use it as well.
#pragma once

#include <vector>

#include "platform/messaging/MapiSession.h"
#include "store/TableRows.h"

namespace opstest {

// The entry ids of the messages of `folder`, in table order; none when its
// contents table cannot be had.
inline std::vector<std::vector<BYTE>> MessagesOf(IMAPIFolder* folder) {
    std::vector<std::vector<BYTE>> ids;
    ComPtr<IMAPITable> table;
    if (FAILED(folder->GetContentsTable(0, table.Put()))) return ids;
    while (RowSet row = NextRow(table.Get())) {
        const SBinary& bin = row->aRow[0].lpProps[0].Value.bin;
        ids.emplace_back(bin.lpb, bin.lpb + bin.cb);
    }
    return ids;
}

}  // namespace opstest
