/*
 * Holds one write batch across several moves; whether batch_ is set tells if a group is open.
 */
#include "engine/MoveGroup.h"

#include "foundation/FatalError.h"

MoveGroup::MoveGroup(IMAPISession* session) : session_(session) {}

void MoveGroup::Open() {
    if (batch_) return;
    batch_.emplace(session_);
    moves_ = 0;
    opened_ = std::chrono::steady_clock::now();
}

void MoveGroup::Moved(DWORD moves) {
    moves_ += moves;
    if (moves_ >= kMovesPerGroup || std::chrono::steady_clock::now() - opened_ >= kGroupMs) Commit();
}

void MoveGroup::Commit() {
    if (!batch_) return;
    bool kept = batch_->Commit();
    // The batch is let go before FatalError, so a failed commit leaves no group open.
    batch_.reset();
    if (!kept) FatalError(u"Commit failed.", u"MakeRulesRec");
}
