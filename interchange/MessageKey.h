// The "same message" test of the import: two messages are the same when
// their kind, numbers, time (to the millisecond) and text are. A key is a
// 64-bit hash of those, so that the keys of every message of the target
// folders fit in memory for an import of any size.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "interchange/ForeignMessage.h"
#include "platform/messaging/MapiSession.h"

namespace interchange {

std::uint64_t MessageKey(MessageKind kind, const std::vector<std::u16string>& numbers, std::int64_t time,
                         std::u16string_view text);
inline std::uint64_t MessageKey(const ForeignMessage& message) {
    return MessageKey(message.kind, message.numbers, message.time, message.text);
}

// The key an imported message carries, so that the next import reads it
// without opening the message: a private number of the message.
inline constexpr ULONG PR_QUILLMOOR_IMPORT_KEY = PROP_TAG(PT_I8, 0x7E60);

// The keys of every message in the folders of the four kinds (SMS/Inbox,
// SMS/Sent Items, SMS/Drafts, SMS/Outbox), each message of its folder's
// kind: the imported ones by the key they carry, the others from their
// sender or recipients, delivery time and text. Store failures end the
// program through FatalError at "ReadMessageKeys".
std::unordered_set<std::uint64_t> ReadMessageKeys(IMAPISession* session);

}  // namespace interchange
