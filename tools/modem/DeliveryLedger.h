// The record of the SMS that a stack handed over, so that a message that
// comes again (a crash between the store and the stack's delete, a modem
// that still holds it at the next start) is recognised and stored once.
//
// A message is known by its number, its text and its timestamp. Its entry
// in the registry ("\Software\Quillmoor\Modem\Delivered" under
// HKEY_LOCAL_MACHINE) goes through its values, each written as soon as it
// holds, so that every program of the device sees it at once: "pending"
// before it is delivered, "received ENTRYID" once the store holds it,
// "taken ENTRYID" once its rule clients have run and one took it over (the
// transport still has to remove it from the receive folder), "stored
// ENTRYID" once its rule clients have run and the transport is done with
// it (what they submitted is in the Outbox, which any sender finishes). An
// entry that a crash left before "stored" is finished by the next delivery
// of the message: a "pending" one by looking into the receive folder, where
// the message lies until the rule clients have seen it, a "received" one by
// running the rule clients on the message the store holds, a "taken" one
// by removing the message.
#pragma once

#include <optional>
#include <string>

#include "platform/device/Registry.h"
#include "tools/phone/PhoneStore.h"
#include "tools/phone/SmsTransport.h"

namespace modem {

class DeliveryLedger {
public:
    // kDone is written "stored", the word of the ledgers before deliveries
    // had a "received" step, so that their entries still count as done.
    enum class State { kUnknown, kPending, kReceived, kTaken, kDone };

    // The ledger's key is opened at the first use and kept open.
    DeliveryLedger() = default;
    ~DeliveryLedger();
    DeliveryLedger(const DeliveryLedger&) = delete;
    DeliveryLedger& operator=(const DeliveryLedger&) = delete;

    // The state of `sms`'s entry, and for kReceived, kTaken and kDone the entry id
    // it names into `*entryId` when given (empty when it names none). A
    // message without a timestamp cannot be told from a later one with the
    // same text: it is always kUnknown.
    State Lookup(const phone::IncomingSms& sms, phone::EntryId* entryId = nullptr) const;

    // Writes the entry; false when the registry refuses it (the delivery
    // goes on: a message stored twice is better than one lost).
    bool MarkPending(const phone::IncomingSms& sms);
    bool MarkReceived(const phone::IncomingSms& sms, const phone::EntryId& entryId);
    bool MarkTaken(const phone::IncomingSms& sms, const phone::EntryId& entryId);
    bool MarkDone(const phone::IncomingSms& sms, const phone::EntryId& entryId);

    // The message of the receive folder of the SMS store with the number,
    // text and timestamp of `sms`, or nothing: how a pending entry is settled.
    static std::optional<phone::EntryId> FindInReceiveFolder(phone::PhoneSession& session,
                                                             const phone::IncomingSms& sms);

    // The value name of an entry: timestamp ticks, number and a hash of the
    // text (the text itself may be long).
    static std::u16string EntryName(const phone::IncomingSms& sms);

private:
    // The open ledger key, or null when it cannot be opened.
    HKEY Key() const;
    bool Write(const phone::IncomingSms& sms, const std::u16string& value);

    mutable HKEY key_ = nullptr;
};

}  // namespace modem
