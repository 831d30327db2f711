// Walking a table one row at a time, as the store, the bulk commands and the
// operations read the phone's tables:
//   while (RowSet row = NextRow(table)) { ... row->aRow[0] ... }
#pragma once

#include "platform/messaging/MapiTable.h"

// The next row of `table` in a RowSet of one row; an empty RowSet at the end
// or when the read fails, which ends the walk (what the failed read gave
// back is freed).
RowSet NextRow(IMAPITable* table);
