// Switching the store watch back on only after the changes made while it was
// off have passed it.
//
// Store notifications reach the engine's advise sink on the engine window's
// thread, between two window messages and up to 100 ms after their commit.
// The moves of a bulk command, or of the organizer's own operations between
// "STACK_TURN_OFF" and "STACK_TURN_ON", therefore arrive after the request
// that turns the id stack on again. To keep them ignored, turning the stack on
// writes a marker (a private property of the SMS store's top folder) and the
// stack goes on when the marker's change event comes through: every change
// committed before it has then been seen while the stack was off.
//
// Used from the engine window's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/messaging/MapiAdviseSink.h"
#include "platform/messaging/MapiSession.h"
#include "platform/base/WinTypes.h"

class xStack;
class xStore;

// The marker's property: a private number on the SMS store's top folder.
inline constexpr ULONG PR_QUILLMOOR_WATCH_MARK = PROP_TAG(PT_LONG, 0x7E51);

class WatchBarrier {
public:
    // Turns `stack` off at once; a TurnOn still on its way is cancelled.
    void TurnOff(xStack& stack);

    // Writes a marker through `session` and `store` and turns `stack` on when
    // its event arrives (OnEvent). When the marker cannot be written the
    // stack goes on at once.
    void TurnOn(xStack& stack, xStore& store, IMAPISession* session);

    // Looks at one store event before the watch does; returns true when it is
    // a marker (the watch then ignores it). Turns the stack on when the last
    // marker written has arrived and the last request was TurnOn.
    bool OnEvent(xStack* stack, const NOTIFICATION& notification);

    // Markers written whose events have not come yet.
    std::uint32_t Outstanding() const { return outstanding_; }

private:
    std::vector<BYTE> folderId_;
    std::uint32_t outstanding_ = 0;
    std::int32_t written_ = 0;
    bool wantOn_ = false;
};
