// Who sends a submitted message of the Outbox. Every program that sends
// (quillphone receive and send, quillmodem's handlers and running bridges)
// takes a message through a claim before its text goes to a radio, so that
// a message is sent by exactly one sender however many run at once.
//
// The claim is a property of the message itself (kept in our own property
// range, so no copy of the message takes it along), written in one
// transaction of the message store that first checks that the message is
// still submitted in the Outbox and that no live sender holds it. It names
// the sender by boot, process id and process start time, so that a sender
// that was killed is recognised as gone by any other program, whichever
// user runs it, and its claim is taken over. Beside the claim the message
// records how many of its recipients have been sent to: a successor goes on
// from there, so a message sent and then killed before its move into Sent
// Items is not sent again.
#pragma once

#include <optional>
#include <string>

#include "tools/phone/PhoneStore.h"

namespace phone {

// The two properties on a message of the Outbox, in the range that a
// GetProps of all properties leaves out, so that a backup, an export or a
// copy of the message never carries them: the sender's claim (a text) and
// how many recipients it was sent to (a number).
inline constexpr ULONG kSenderClaimTag = PROP_TAG(PT_UNICODE, 0x7C40);
inline constexpr ULONG kRecipientsSentTag = PROP_TAG(PT_LONG, 0x7C41);

// The claim text of the process `pid`: "BOOTID PID STARTTIME"; its start
// time is empty when no such process runs.
std::u16string SenderClaimOf(long pid);

// The claim text of this program.
const std::u16string& OwnSenderClaim();

// Whether the sender that wrote `claim` still runs (this program counts as
// not running: its own claims are its to take again). A claim that cannot
// be read is taken as a sender that is gone.
bool SenderRuns(const std::u16string& claim);

// A message claimed for sending.
struct ClaimedMessage {
    ULONG flags = 0;             // its PR_MESSAGE_FLAGS when claimed
    ULONG recipientsSent = 0;    // recipients already sent to, in recipient-table order
};

// Claims the message `id` of the Outbox `outboxId`: nothing when it is no
// longer a submitted message of that folder, when a running sender holds
// it, or when the claim cannot be written (or the store's write lock not
// taken: the look and the claim must be one transaction).
std::optional<ClaimedMessage> ClaimForSending(PhoneSession& session, const EntryId& outboxId, const EntryId& id);

// Records that the first `count` recipients have been sent to; false when
// the store refused it.
bool RecordRecipientsSent(PhoneSession& session, const EntryId& id, ULONG count);

// Gives the claim up (a send that failed): the message stays submitted for
// the next sending, which goes on after the recipients recorded as sent.
void ReleaseClaim(PhoneSession& session, const EntryId& id);

// The last step of a sending, in one transaction: the message loses its
// unsent and submit marks and its claim, gets the time of sending and
// moves from the Outbox into Sent Items (keeping its entry id). False when
// the store refused it; the message then stays claimed and recorded as sent
// to every recipient, so a later sender finishes the move without sending.
bool FinishSending(PhoneSession& session, IMAPIFolder* outbox, IMAPIFolder* sentItems, const EntryId& id,
                   ULONG flags);

}  // namespace phone
