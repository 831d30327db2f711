// The id stack of the store watch: the entry ids of messages whose next
// change event the watch must ignore, and an on/off state that switches the
// whole watch off while the engine or the organizer moves messages itself.
//
// A message's creation puts its id here, so the change that comes with its
// arrival (or with a copy the rule client writes) is not taken for a user's
// change; the watch's own move puts the id here before it moves, so the
// move's event is not taken for a new one.
//
// One stack in the engine, used from the engine window's thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/base/WinTypes.h"

// Places of the stack; the engine ends when the 100th id is added.
inline constexpr DWORD MAX_STACK = 100;

class xStack {
public:
    static constexpr std::int32_t STATE_ON = 1;
    static constexpr std::int32_t STATE_OFF = 2;

    // Empty and on.
    xStack() = default;
    xStack(const xStack&) = delete;
    xStack& operator=(const xStack&) = delete;

    // Appends a copy of `id`. When the count reaches MAX_STACK by this call
    // the program ends with "MAX_STACK exeed." at "xStack::AddID".
    void AddID(std::span<const BYTE> id);

    // Removes the first held id equal to `id` (same length, same bytes),
    // closing the gap; returns 1 when one was held, else 0.
    int TakeID(std::span<const BYTE> id);

    // Removes every held id for which `gone` answers true (ids of messages
    // that no longer exist, whose change event will never come). Returns how
    // many were removed.
    DWORD DropIf(const std::function<bool(std::span<const BYTE>)>& gone);

    void TurnOn() { state_ = STATE_ON; }
    void TurnOff() { state_ = STATE_OFF; }
    bool IsOn() const { return state_ == STATE_ON; }

    DWORD Count() const { return count_; }
    std::span<const BYTE> ID(DWORD position) const { return ids_[position]; }

private:
    void RemoveAt(DWORD position);

    DWORD count_ = 0;
    std::array<std::vector<BYTE>, MAX_STACK> ids_;
    std::int32_t state_ = STATE_ON;
};
