// MessageWriteBatch: a scope during which this thread's changes to the
// device's message stores are collected into one transaction, committed when
// the outermost scope ends.
//
//   {
//       platform::MessageWriteBatch batch(session);
//       folder->CreateMessage(...);  message->SetProps(...);  ...
//       if (!batch.Commit()) ...     // nothing of the scope was kept
//   }
//
// Without a batch every change is committed when it is made. Within one,
// this thread reads its own changes at once, but other programs see nothing
// of the batch until its end and then all of it at once: a message written in
// a batch never shows half-written. The events of the batch's changes are
// journaled in the order of the calls and reach advise sinks after the
// commit, in commit order like any others.
//
// A batch is kept whole or not at all. A change that fails inside it, or an
// exception leaving any of its scopes, undoes the whole batch: the changes
// tried after that in the batch fail, and Commit reports false. A program
// that ends inside a batch (FatalError) keeps nothing of it. Scopes nest: an
// inner scope joins the outermost one, whose end alone commits.
//
// While a thread holds a batch, the other threads of the program wait at
// their next store call and other programs at their next change (the batch
// holds the write lock of messages.db): keep a batch to the calls that write
// one message, and wait for nothing inside it.
//
// Failure injection name: "MessageWriteBatch::Commit" (the commit of an
// outermost scope fails; nothing of the batch is kept).
#pragma once

#include <exception>
#include <memory>

#include "platform/messaging/MapiSession.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {
namespace mapi {
class MessageDatabase;
}

class MessageWriteBatch {
public:
    // Starts a batch on the stores of `session` (a session of this service).
    // When it cannot start (no such session, or the write lock stayed taken
    // past the busy time-out), there is no batch and each change inside the
    // scope commits on its own, as without a scope.
    //
    // The exceptions in flight are counted here, in the caller's code, and
    // not in the platform's: a program may carry a C++ runtime of its own,
    // whose exceptions only its own runtime counts.
    explicit MessageWriteBatch(IMAPISession* session) : exceptionsAtStart_(std::uncaught_exceptions()) {
        Begin(session);
    }
    // Commit(), unless it was called; when an exception is leaving the scope,
    // the whole batch is undone instead.
    ~MessageWriteBatch() { End(std::uncaught_exceptions() <= exceptionsAtStart_); }
    MessageWriteBatch(const MessageWriteBatch&) = delete;
    MessageWriteBatch& operator=(const MessageWriteBatch&) = delete;

    // Ends the scope. The outermost scope commits the batch. True when the
    // batch is still kept (for the outermost scope: committed and visible to
    // every program); false when it was undone or its commit failed, in which
    // case nothing of it is kept. A scope without a batch gives true. Later
    // calls give the same.
    bool Commit();

    // Whether the scope holds a batch (false when it could not start).
    bool Active() const { return static_cast<bool>(db_); }

    // Ends the scope and undoes the whole batch (of every scope it joined),
    // for a caller that finds half way that its changes must not be kept.
    void Undo();

private:
    void Begin(IMAPISession* session);
    void End(bool keep);

    std::shared_ptr<mapi::MessageDatabase> db_;
    int exceptionsAtStart_ = 0;
    bool ended_ = false;
    bool kept_ = true;
};

}  // namespace platform

#pragma GCC visibility pop
