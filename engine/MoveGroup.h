// The moves of a bulk command's walk, committed in groups.
//
// A commit costs more than the move it keeps: it writes every page the
// transaction touched to the write-ahead log (on a slow disk, writes that
// wait for the disk), and the pages of neighbouring moves are the same
// pages, so a group writes each of them once, and the log fills (and is
// copied back) that much less often. The walk's moves are therefore
// collected into one write batch (platform/messaging/MapiWriteBatch.h) that is
// committed after kMovesPerGroup moves, after kGroupMs milliseconds, and at
// the end of the folder being read. While a group is open the engine's
// other threads wait at their next store call and other programs at their
// next change: the two bounds keep that wait to some tens of milliseconds,
// never the length of the walk.
//
// Other programs see a group's moves all at once at its commit. A walk that
// ends inside a group (FatalError) keeps nothing of that group: its
// messages stay in the folders they were in, whole; every group committed
// before stays. A commit that fails ends the program with "Commit failed."
// at "MakeRulesRec".
#pragma once

#include <chrono>
#include <optional>

#include "platform/messaging/MapiSession.h"
#include "platform/messaging/MapiWriteBatch.h"
#include "platform/base/WinTypes.h"

class MoveGroup {
public:
    static constexpr DWORD kMovesPerGroup = 1024;
    static constexpr std::chrono::milliseconds kGroupMs{50};

    // Groups the moves made through `session`; opens no group yet. A group
    // still open when the object goes is undone when an exception (a
    // FatalError in the tests) is leaving, else committed without a report:
    // call Commit at the end.
    explicit MoveGroup(IMAPISession* session);
    MoveGroup(const MoveGroup&) = delete;
    MoveGroup& operator=(const MoveGroup&) = delete;

    // Opens a group unless one is open: called before a message's moves.
    void Open();
    // Counts `moves` made since Open and commits the group when one of the
    // bounds is reached.
    void Moved(DWORD moves);
    // Commits the open group, if any.
    void Commit();

private:
    IMAPISession* session_;
    std::optional<platform::MessageWriteBatch> batch_;
    DWORD moves_ = 0;
    std::chrono::steady_clock::time_point opened_;
};
