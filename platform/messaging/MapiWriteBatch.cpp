/*
 * Ties a scope to one level of the database's batch, which the first of Commit, Undo or the
 * destructor gives back through End.
 */
#include "platform/messaging/MapiWriteBatch.h"

#include "platform/base/FailureInjection.h"
#include "platform/messaging/MapiObjects.h"

namespace platform {

void MessageWriteBatch::Begin(IMAPISession* session) {
    std::shared_ptr<mapi::MessageDatabase> db = mapi::DatabaseOf(session);
    // Kept only once a level is taken, so End never gives back one it lacks.
    if (db && db->BeginBatch()) db_ = std::move(db);
}

bool MessageWriteBatch::Commit() {
    End(true);
    return kept_;
}

void MessageWriteBatch::Undo() { End(false); }

void MessageWriteBatch::End(bool keep) {
    if (ended_) return;
    ended_ = true;
    if (!db_) return;
    // Depth 1 is the outermost scope; inner ends commit nothing that could fail.
    if (keep && db_->BatchDepth() == 1 && ShouldFail("MessageWriteBatch::Commit")) keep = false;
    kept_ = db_->EndBatch(keep);
    db_.reset();
}

}  // namespace platform
