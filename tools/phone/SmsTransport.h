// The phone's SMS transport: delivers an incoming text message into the SMS
// inbox, lets the registered rule clients see it first and honours what they
// report, and sends the messages submitted in the Outbox.
#pragma once

#include <string>
#include <vector>

#include "tools/phone/PhoneStore.h"

namespace phone {

struct Delivery {
    bool ok = false;           // false: the store failed (reported on stderr)
    EntryId entryId;           // the delivered message
    std::u16string folder;     // where it was delivered (SMS/Inbox)
    bool handled = false;      // a rule client handled it
    bool removed = false;      // a rule client took it over: it left the inbox
    std::size_t sent = 0;      // messages the rule clients had sent (replies, forwards)
};

// Delivers a message from `from` with the text `text` (kept whole as its
// subject, where the phone keeps a text message's text) into the SMS store's
// receive folder, unread, and runs the rule clients on it. A result of
// fnevObjectDeleted with MRC_HANDLED_DONTCONTINUE removes the delivered
// message from the inbox. Then sends what was submitted meanwhile.
Delivery ReceiveSms(PhoneSession& session, const std::u16string& from, const std::u16string& text);

// Only the first half of ReceiveSms: the message delivered into the inbox,
// no rule client run. Returns its entry id, empty on failure.
EntryId CreateIncomingSms(PhoneSession& session, const std::u16string& from, const std::u16string& text);

// Creates an outgoing text message to `to` in the Outbox, as the messaging
// application does, and submits it. Returns its entry id, empty on failure.
EntryId CreateOutgoingSms(PhoneSession& session, IMsgStore* store, const std::u16string& to,
                          const std::u16string& text);

// Sends every message of the Outbox that is marked for sending: each
// recipient's text is recorded in the journal "sent.jsonl" ({"to", "text",
// "entryid"}), the message loses its unsent and submit marks and moves into
// Sent Items (keeping its entry id). Returns how many messages were sent.
std::size_t SendSubmittedMessages(PhoneSession& session, IMsgStore* store);

// The name of the journal of sent messages.
inline constexpr char kSentJournal[] = "sent.jsonl";

}  // namespace phone
