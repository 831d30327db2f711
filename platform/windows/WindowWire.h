// The records that carry window messages over a window's socket. A sender
// writes one MessageRecord; for a sent message (not a notification) the
// receiver answers with one ReplyRecord once the window procedure returned.
#pragma once

#include <cstdint>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

enum class MessageKind : std::uint32_t {
    Send = 1,    // the sender waits for a ReplyRecord
    Notify = 2,  // no reply
};

struct MessageRecord {
    MessageKind kind;
    std::uint32_t message;
    std::uint64_t wParam;
    std::int64_t lParam;
};

struct ReplyRecord {
    std::int64_t result;
};

}  // namespace platform

#pragma GCC visibility pop
