/*
 * Steps through a MAPI table, folding end and failure into one null result.
 */
#include "store/TableRows.h"

RowSet NextRow(IMAPITable* table) {
    SRowSet* raw = nullptr;
    if (FAILED(table->QueryRows(1, 0, &raw))) {
        FreeProws(raw);
        return nullptr;
    }
    RowSet rows(raw);
    if (!rows || rows->cRows == 0) return nullptr;
    return rows;
}
