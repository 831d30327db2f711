// The phone's SMS transport: delivers an incoming text message into the SMS
// inbox, lets the registered rule clients see it first and honours what they
// report, and sends the messages submitted in the Outbox.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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
    // The hand-over of the phone's new-message bubble for it
    // (ConfirmNewMessageBubble waits for the bubble); 0 when none is due.
    std::uint64_t bubbleHandOver = 0;
};

// An incoming text message as a radio or an SMS stack hands it over.
struct IncomingSms {
    std::u16string from;
    std::u16string text;
    // The time the network stamped on it; the time of delivery when unknown.
    std::optional<FILETIME> timestamp;
};

// What carries the submitted messages off the phone. Called on the
// transport's thread, one recipient at a time.
class SmsRadio {
public:
    virtual ~SmsRadio() = default;
    // Sends `text` to `to`; true once it has left. False leaves the message
    // submitted in the Outbox, to be sent again at the next sending.
    virtual bool Send(const std::u16string& to, const std::u16string& text, std::span<const BYTE> entryId) = 0;
};

// The phone's own radio: every message leaves at once and is recorded in the
// journal "sent.jsonl" ({"to", "text", "entryid"}).
class JournalRadio : public SmsRadio {
public:
    bool Send(const std::u16string& to, const std::u16string& text, std::span<const BYTE> entryId) override;
};

// Delivers a message from `from` with the text `text` (kept whole as its
// subject, where the phone keeps a text message's text) into the SMS store's
// receive folder, unread, and runs the rule clients on it. A result of
// fnevObjectDeleted with MRC_HANDLED_DONTCONTINUE removes the delivered
// message from the inbox; any other result hands it over for the phone's
// new-message bubble, without waiting for the bubble (NewMessageNotifier.h).
// Then sends what was submitted meanwhile.
Delivery ReceiveSms(PhoneSession& session, const std::u16string& from, const std::u16string& text);

// What a caller that must survive a crash learns during a delivery, each
// as soon as it holds: `stored` with the delivered message's entry id once
// the store holds it, before any rule client sees it; `ruled` with it once
// every rule client has returned, before the message is removed from the
// receive folder when a client took it over (`takenOver`) and before the
// Outbox is sent; `removed` once that removal is done.
struct DeliverySteps {
    std::function<void(const EntryId&)> stored;
    std::function<void(const EntryId&, bool takenOver)> ruled;
    std::function<void(const EntryId&)> removed;
};

// The same for a message of an SMS stack: delivered with its timestamp as
// its delivery time, what the rule clients submit sent through `radio`.
Delivery ReceiveSms(PhoneSession& session, const IncomingSms& sms, SmsRadio& radio, const DeliverySteps& steps = {});

// The second half of ReceiveSms, for a message that a delivery cut short
// (the program was killed) left in the receive folder before its rule
// clients had returned: runs them on it, honours their result (telling
// `steps.ruled` and `steps.removed`), then sends the Outbox. `ok` is false
// when the receive folder does not hold the message (nothing is run then).
Delivery ProcessReceivedSms(PhoneSession& session, const EntryId& entryId, SmsRadio& radio,
                            const DeliverySteps& steps = {});

// Removes a message that a rule client took over from the receive folder,
// for a delivery cut short between the two. True when the receive folder
// no longer holds it.
bool RemoveTakenOverSms(PhoneSession& session, const EntryId& entryId);

// Only the first half of ReceiveSms: the message delivered into the inbox,
// no rule client run. Returns its entry id, empty on failure.
EntryId CreateIncomingSms(PhoneSession& session, const std::u16string& from, const std::u16string& text);

// Creates an outgoing text message to `to` in the Outbox, as the messaging
// application does, and submits it. Returns its entry id, empty on failure.
EntryId CreateOutgoingSms(PhoneSession& session, IMsgStore* store, const std::u16string& to,
                          const std::u16string& text);

// Sends every message of the Outbox that is marked for sending: each
// recipient's text goes out through `radio` (the phone's JournalRadio when
// none is given); once every recipient's has left, the message loses its
// unsent and submit marks and moves into Sent Items (keeping its entry id).
// A message that did not leave stays submitted in the Outbox. Returns how
// many messages were sent.
std::size_t SendSubmittedMessages(PhoneSession& session, IMsgStore* store);
std::size_t SendSubmittedMessages(PhoneSession& session, IMsgStore* store, SmsRadio& radio);

// The name of the journal of sent messages.
inline constexpr char kSentJournal[] = "sent.jsonl";

// The window class of a program that carries the device's SMS through a
// real SMS stack (quillmodem, which titles it with its stack). While such a
// window is there, what the messaging application submits is left in the
// Outbox for that program to send. It serves no messages.
inline constexpr char16_t kSmsStackWindowClass[] = u"Quillmoor.SmsStack";

}  // namespace phone
