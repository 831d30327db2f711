// The record of the SMS that a stack handed over, so that a message that
// comes again (a crash between the store and the stack's delete, a modem
// that still holds it at the next start) is recognised and stored once.
//
// A message is known by its number, its text and its timestamp. Its entry
// in the registry ("\Software\Quillmoor\Modem\Delivered" under
// HKEY_LOCAL_MACHINE) is written "pending" before it is delivered and
// "stored" as soon as the store holds it, so that every program of the
// device sees it at once. A "pending" entry left by a crash is settled by
// looking into the receive folder, where the message lies until the rule
// clients have seen it.
#pragma once

#include <string>

#include "platform/device/Registry.h"
#include "tools/phone/PhoneStore.h"
#include "tools/phone/SmsTransport.h"

namespace modem {

class DeliveryLedger {
public:
    enum class State { kUnknown, kPending, kStored };

    // The ledger's key is opened at the first use and kept open.
    DeliveryLedger() = default;
    ~DeliveryLedger();
    DeliveryLedger(const DeliveryLedger&) = delete;
    DeliveryLedger& operator=(const DeliveryLedger&) = delete;

    // The state of `sms`'s entry. A message without a timestamp cannot be
    // told from a later one with the same text: it is always kUnknown.
    State Lookup(const phone::IncomingSms& sms) const;

    // Writes the entry; false when the registry refuses it (the delivery
    // goes on: a message stored twice is better than one lost).
    bool MarkPending(const phone::IncomingSms& sms);
    bool MarkStored(const phone::IncomingSms& sms, const phone::EntryId& entryId);

    // Whether the receive folder of the SMS store holds a message with the
    // number, text and timestamp of `sms`: how a pending entry is settled.
    static bool InReceiveFolder(phone::PhoneSession& session, const phone::IncomingSms& sms);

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
