// MessageReadScope: a scope during which this thread's reads of the device's
// message stores are one read transaction.
//
//   {
//       platform::MessageReadScope reading(session);
//       session->OpenEntry(...);  folder->GetProps(...);  ...
//   }
//
// Without a scope every statement that reads the store is a read transaction
// of its own, and SQLite takes and gives back the database's read lock (two
// lock calls) for each: opening a folder and reading its properties takes
// three or four. Within a scope the lock is taken once, and the reads see
// one state of the stores: what other programs commit meanwhile shows after
// the scope.
//
// A change made inside the scope ends its read transaction first and is
// committed as without a scope (or joins a MessageWriteBatch); the reads after
// it run one by one again. Inside a write batch the scope joins the batch.
// Scopes nest.
//
// While a thread holds a scope, the other threads of the program wait at
// their next store call, as they do during any one call: keep a scope to
// reads made at once, and wait for nothing inside it (another program's
// change would not be seen).
#pragma once

#include <memory>

#include "platform/messaging/MapiSession.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {
namespace mapi {
class MessageDatabase;
}

class MessageReadScope {
public:
    // Starts a scope on the stores of `session` (a session of this service);
    // without one (null or another service's) the reads run one by one.
    explicit MessageReadScope(IMAPISession* session);
    ~MessageReadScope();
    MessageReadScope(const MessageReadScope&) = delete;
    MessageReadScope& operator=(const MessageReadScope&) = delete;

private:
    struct Held;
    std::unique_ptr<Held> held_;
};

}  // namespace platform

#pragma GCC visibility pop
