// The messages whose new-message bubble is due, on their way from the SMS
// transport to the phone's notifier (NewMessageNotifier.h). The queue is
// the registry value "NewMessages" under kSmsTransportKey, so that what a
// transport queues outlives the transport's program and waits for a
// notifier that is not running yet. Every read and write of the value
// holds the named lock "new-message-bubble": the transports of several
// programs and the notifier never interleave.
//
// Each queued message gets a ticket, counting up over the device's life,
// by which its transport can later ask the notifier whether its bubble was
// shown. The value's text is the newest message's ticket followed by the
// queued entry ids in hex, oldest first, separated by single spaces
// ("7 0A1B... 3C4D..."); once the notifier has taken them, the ticket alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/phone/PhoneStore.h"

namespace phone {

struct QueuedMessages {
    // Their tickets, in order; 0 and 0 when they were not queued (the lock
    // or the value could not be had).
    std::uint64_t firstTicket = 0;
    std::uint64_t lastTicket = 0;
    bool first = false;  // the queue was empty before: its taker must be woken
};

// Appends the messages `ids` to the queue, in order.
QueuedMessages QueueNewMessages(std::span<const EntryId> ids);

// What was queued: the tickets firstTicket to lastTicket, and the entry
// ids among them (a word of the value that is no entry id has none). Every
// ticket up to lastTicket has been taken once this is returned.
struct TakenMessages {
    std::uint64_t firstTicket = 0;
    std::uint64_t lastTicket = 0;
    std::vector<EntryId> ids;  // oldest first
};

// Takes every queued message, leaving the queue empty (its ticket kept);
// from an empty queue no ids, and firstTicket = lastTicket + 1. Nothing
// when the queue cannot be taken (the lock or the write failed): then it
// is left as it was, for the next take.
std::optional<TakenMessages> TakeNewMessages();

}  // namespace phone
