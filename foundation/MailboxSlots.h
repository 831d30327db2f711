// Which slot of the engine mailbox a posting may take (internal to the
// mailbox, Mailbox.cpp).
//
// A slot is in use while a sender holds it: member NN of the lock family
// "mailbox-slots" (platform/device/NamedLock.h), taken with the slot and
// kept until the sender is done with the exchange (the engine has handled
// the request and the sender has read any answer). A sender that dies
// releases it with its process, so no slot stays in use for ever. Which
// slots are held is one look at the family, so a posting takes one lock
// (its slot's) however many slots it passes over. A reply row
// that the engine writes for a request is marked, in its value's tail, with
// the request's slot and token, and is in use as long as that request is.
//
// Requests leave REPLY_ROW_RESERVE slots out of use, so that the engine finds
// slots for the reply rows of the request it serves even while every other
// sender waits for it.
//
// Every call here looks at the slots as they are: the caller holds the
// mailbox lock, under which all postings choose their slots.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Mailbox.h"
#include "foundation/Row.h"
#include "platform/base/WinTypes.h"

namespace platform {
class NamedLock;
}

namespace mailbox {

// Slots that requests leave to the reply rows: one match answer names at most
// MAX_ROW of them.
inline constexpr DWORD REPLY_ROW_RESERVE = MAX_ROW;

// No slot (a mark of a slot that is no reply row).
inline constexpr DWORD NO_SLOT = 0xFFFFFFFF;

// What a slot's value holds after its text's terminating zero: the posting's
// token (even; its low bit set once the request is answered) and, for a
// reply row, the request it answers, and for a request that names what it
// is about (the message an alert shows), that name after a blank. Written as
// "token", "token@request:requestToken" or "token about" (tokens in
// hexadecimal, the slot in decimal).
struct SlotMark {
    DWORD token = 0;
    DWORD request = NO_SLOT;
    DWORD requestToken = 0;
    std::u16string about;
};
std::u16string MarkText(const SlotMark& mark);
// A tail that is no mark gives token 0 (a slot written by hand).
SlotMark ParseMark(std::u16string_view tail);

// The slot's value name, "Value00" to "Value50".
std::u16string SlotName(DWORD slot);

// The slot's text (at most LEN_REGISTRY - 1 characters) and its mark, read in
// one look-up.
std::u16string ReadSlotWithMark(DWORD slot, SlotMark* mark);

// The hold of `slot` when no sender holds it (this process included);
// nullptr when one does. Keeping the result holds the slot.
std::unique_ptr<platform::NamedLock> TryHoldSlot(DWORD slot);

// The slots that senders hold now (this process's included): bit n for
// slot n. Every slot counts as held when the holds cannot be looked at.
std::uint64_t SlotsHeld();

// The outcome of a look for a slot to post into.
struct SlotChoice {
    std::optional<DWORD> slot;                  // none when no slot is free
    std::unique_ptr<platform::NamedLock> hold;  // the chosen slot's hold
    std::uint64_t held = 0;                     // bit n: slot n is in use (when none is free)
};

// The first slot from `start` on, round the ring, that is in use neither by
// a sender nor as a live reply row, provided that `reserve` other slots are
// out of senders' use after it is taken.
SlotChoice ChooseSlot(DWORD start, DWORD reserve);

// The slots for `count` reply rows of the request in `request`: the first
// `count` slots from `start` on, round the ring, that are in use neither by a
// sender nor as a live reply row, the request's own slot left out. Fewer
// when the ring has fewer; `held` then tells the slots in use, as in
// SlotChoice.
struct RowSlotChoice {
    std::vector<DWORD> slots;
    std::uint64_t held = 0;
};
RowSlotChoice ChooseRowSlots(DWORD start, DWORD count, DWORD request);

// Whether the engine is handling a request now (an EngineRequest of
// Mailbox.h lives in some process of the device).
bool EngineServing();

// The lock an EngineRequest holds while the engine handles its request.
inline constexpr char SERVING_LOCK[] = "mailbox-serving";

}  // namespace mailbox
