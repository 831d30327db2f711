// The stored form of property values, shared by the three source files of
// MessageDatabase (MessageDatabase.cpp: objects and transactions;
// MessageDatabaseProperties.cpp: stored and computed properties;
// MessageDatabaseJournal.cpp: the change journal). Private to them: nothing
// else includes this header, and nothing here is exported.
#pragma once

#include <string_view>
#include <vector>

#include "platform/device/SqliteDatabase.h"
#include "platform/messaging/MessageDatabase.h"

namespace platform::mapi::stored {

// A text as the props table holds it: UTF-16LE, no terminator.
std::vector<BYTE> Utf16Bytes(std::u16string_view text);

// A text or binary value of `tag`, as stored.
StoredProp TextProp(ULONG tag, std::u16string_view text);
StoredProp BinaryProp(ULONG tag, const EntryId& bytes);

// The value of `tag` from `column` of the current row: the bytes of a text or
// binary tag, the number of any other.
StoredProp ReadValue(const SqliteStatement& row, ULONG tag, int column);

}  // namespace platform::mapi::stored
