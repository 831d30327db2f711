// The device's side of every SMS stack: an incoming SMS is checked, then
// delivered exactly as "quillphone receive" delivers it (the SMS transport:
// the inbox, the rule clients, the messages they submit), once; and what the
// system submits in the Outbox leaves through the stack's radio.
//
// A stack takes a message off its own storage only when Deliver says the
// device holds it (kDelivered or kAlreadyDelivered); on kRejected and
// kFailed it leaves the message where it keeps it. Every outcome is logged.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/modem/DeliveryLedger.h"
#include "tools/phone/PhoneStore.h"
#include "tools/phone/SmsTransport.h"

namespace modem {

// The longest text taken: a concatenated SMS has at most 255 parts of at
// most 160 characters.
inline constexpr std::size_t kMaxSmsText = 255 * 160;

// Why `sms` cannot be delivered ("the number is empty", ...), or nothing.
std::optional<std::string> RejectionOf(const phone::IncomingSms& sms);

class SmsBridge {
public:
    enum class Outcome { kDelivered, kAlreadyDelivered, kRejected, kFailed };

    // Neither is owned; both outlive the bridge. `radio` carries what the
    // rule clients and the other programs submit.
    SmsBridge(phone::PhoneSession& session, phone::SmsRadio& radio);

    // Delivers `sms` unless it is bad (kRejected) or the ledger knows it as
    // done (kAlreadyDelivered); kFailed when the store refused it. A
    // delivery of it that a crash cut short is finished: its rule clients
    // run on the message the store holds (kDelivered), unless they had
    // taken it over already (kAlreadyDelivered).
    // `source` names where it came from in the log ("/path/GSM1.abc").
    Outcome Deliver(const phone::IncomingSms& sms, const std::string& source);

    // A message as a stack hands it over, with where it came from.
    struct Arrival {
        phone::IncomingSms sms;
        std::string source;
    };
    using Delivered = std::function<void(std::size_t index, Outcome outcome)>;

    // Delivers every arrival in order, each as Deliver does (a message that
    // comes twice is stored once), for a stack that holds several at once:
    // the delivery lock is taken once, and the ledger is looked up and
    // marked pending for all in one registry transaction (a crash then
    // leaves more pending entries, each settled as one). Each is still
    // marked received as soon as the store holds it, before any rule client
    // sees it, and done once its rule clients have run. `delivered`, when given, is called after each arrival
    // with its index and outcome (under the lock: it must not deliver).
    std::vector<Outcome> DeliverAll(std::span<const Arrival> arrivals, const Delivered& delivered = {});

    // Sends the submitted messages of the Outbox; returns how many left.
    std::size_t SendOutbox();

private:
    // Delivers one arrival whose ledger state is `state`, the lock held.
    Outcome DeliverLocked(const Arrival& arrival, DeliveryLedger::State state);
    // Finishes the delivery of an arrival that the store holds as
    // `received` (a delivery cut short before its rules had run).
    Outcome FinishLocked(const Arrival& arrival, const phone::EntryId& received, const phone::DeliverySteps& steps);
    void LogDelivered(const Arrival& arrival, const phone::Delivery& delivery, const std::string& note);

    phone::PhoneSession& session_;
    phone::SmsRadio& radio_;
    DeliveryLedger ledger_;
};

}  // namespace modem
