#include "tools/modem/SmsBridge.h"

#include <algorithm>
#include <set>

#include "platform/device/NamedLock.h"
#include "platform/device/Registry.h"
#include "platform/base/Utf.h"
#include "tools/modem/ModemLog.h"
#include "tools/phone/RuleClientHost.h"

namespace modem {
namespace {

std::string Describe(const phone::IncomingSms& sms, const std::string& source) {
    std::string text = "SMS from " + platform::ToUtf8(sms.from) + " (" + std::to_string(sms.text.size()) +
                       " characters)";
    return source.empty() ? text : text + " of " + source;
}

}  // namespace

std::optional<std::string> RejectionOf(const phone::IncomingSms& sms) {
    if (sms.from.empty()) return "the number is empty";
    if (sms.from.find_first_of(u"\r\n") != std::u16string::npos) return "the number is not one line";
    if (sms.text.size() > kMaxSmsText) {
        return "the text is longer than " + std::to_string(kMaxSmsText) + " characters";
    }
    return std::nullopt;
}

SmsBridge::SmsBridge(phone::PhoneSession& session, phone::SmsRadio& radio) : session_(session), radio_(radio) {}

SmsBridge::Outcome SmsBridge::Deliver(const phone::IncomingSms& sms, const std::string& source) {
    const Arrival arrival{sms, source};
    return DeliverAll(std::span(&arrival, 1))[0];
}

std::vector<SmsBridge::Outcome> SmsBridge::DeliverAll(std::span<const Arrival> arrivals, const Delivered& delivered) {
    std::vector<Outcome> outcomes(arrivals.size(), Outcome::kRejected);
    std::vector<bool> taken(arrivals.size(), false);
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        if (std::optional<std::string> why = RejectionOf(arrivals[i].sms)) {
            LogError("not delivered: " + Describe(arrivals[i].sms, arrivals[i].source) + ": " + *why);
        } else {
            taken[i] = true;
        }
    }
    if (std::find(taken.begin(), taken.end(), true) == taken.end()) {
        for (std::size_t i = 0; delivered && i < arrivals.size(); ++i) delivered(i, outcomes[i]);
        return outcomes;
    }
    // Two programs of the device (smsd's eventhandlers of two modems, a
    // handler and a running bridge) may be handed the same message at once.
    platform::NamedLock lock("quillmodem-delivery");
    if (!lock.Held()) LogError("the delivery lock cannot be taken; delivering without it");
    // The ledger state of each arrival as looked up; nothing for a message
    // that came earlier in this batch, whose state is known only once that
    // one is delivered.
    std::vector<std::optional<DeliveryLedger::State>> states(arrivals.size());
    {
        // The look-ups and the pending marks of the new messages commit together.
        platform::RegistryTransaction transaction;
        std::set<std::u16string> names;
        bool written = true;
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            if (!taken[i]) continue;
            const phone::IncomingSms& sms = arrivals[i].sms;
            if (sms.timestamp && !names.insert(DeliveryLedger::EntryName(sms)).second) continue;
            states[i] = ledger_.Lookup(sms);
            if (states[i] == DeliveryLedger::State::kUnknown) written = ledger_.MarkPending(sms) && written;
        }
        if (!written || (transaction.Active() && !transaction.Commit())) {
            LogError("the delivery ledger cannot be written");
        }
    }
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        if (taken[i]) {
            DeliveryLedger::State state = states[i] ? *states[i] : ledger_.Lookup(arrivals[i].sms);
            outcomes[i] = DeliverLocked(arrivals[i], state);
        }
        if (delivered) delivered(i, outcomes[i]);
    }
    return outcomes;
}

SmsBridge::Outcome SmsBridge::DeliverLocked(const Arrival& arrival, DeliveryLedger::State state) {
    using State = DeliveryLedger::State;
    const phone::IncomingSms& sms = arrival.sms;
    phone::EntryId received;
    if (state != State::kUnknown && state != State::kPending) ledger_.Lookup(sms, &received);
    // A pending entry is a delivery that a crash cut short: when the store
    // got the message, it is still in the receive folder, its rules not run.
    if (state == State::kPending) {
        if (std::optional<phone::EntryId> found = DeliveryLedger::FindInReceiveFolder(session_, sms)) {
            received = *found;
            state = State::kReceived;
        }
    }
    if (state == State::kDone) {
        LogInfo("already delivered: " + Describe(sms, arrival.source));
        return Outcome::kAlreadyDelivered;
    }
    phone::DeliverySteps steps;
    steps.stored = [&](const phone::EntryId& id) {
        if (!ledger_.MarkReceived(sms, id)) LogError("the delivery ledger cannot be written");
    };
    steps.ruled = [&](const phone::EntryId& id, bool takenOver) {
        if (!(takenOver ? ledger_.MarkTaken(sms, id) : ledger_.MarkDone(sms, id))) {
            LogError("the delivery ledger cannot be written");
        }
    };
    steps.removed = [&](const phone::EntryId& id) {
        if (!ledger_.MarkDone(sms, id)) LogError("the delivery ledger cannot be written");
    };
    if (state == State::kTaken) {
        // Its rules ran and a rule client took it over; the crash came
        // before the transport removed it from the receive folder.
        if (phone::RemoveTakenOverSms(session_, received)) steps.removed(received);
        SendOutbox();
        LogInfo("already delivered: " + Describe(sms, arrival.source) + ": taken over by a rule client");
        return Outcome::kAlreadyDelivered;
    }
    if (state == State::kReceived) return FinishLocked(arrival, received, steps);
    phone::Delivery delivery = phone::ReceiveSms(session_, sms, radio_, steps);
    if (!delivery.ok) {
        LogError("not delivered: " + Describe(sms, arrival.source) + ": the store refused it");
        return Outcome::kFailed;
    }
    LogDelivered(arrival, delivery, "");
    return Outcome::kDelivered;
}

SmsBridge::Outcome SmsBridge::FinishLocked(const Arrival& arrival, const phone::EntryId& received,
                                           const phone::DeliverySteps& steps) {
    const phone::IncomingSms& sms = arrival.sms;
    // The rule clients had not returned when the delivery was cut short:
    // while the message still lies where it was delivered they have not
    // acted on it, and they run now; once a client took it elsewhere, its
    // rules had run.
    phone::Delivery delivery = phone::ProcessReceivedSms(session_, received, radio_, steps);
    if (!delivery.ok && !session_.SmsStore()) {
        LogError("not delivered: " + Describe(sms, arrival.source) + ": the store cannot be opened");
        return Outcome::kFailed;
    }
    if (!delivery.ok) {
        steps.removed(received);
        SendOutbox();
        LogInfo("already delivered: " + Describe(sms, arrival.source) + ": a rule client took it over");
        return Outcome::kAlreadyDelivered;
    }
    LogDelivered(arrival, delivery, " (its rules after a delivery cut short)");
    return Outcome::kDelivered;
}

void SmsBridge::LogDelivered(const Arrival& arrival, const phone::Delivery& delivery, const std::string& note) {
    std::string where = delivery.removed ? "taken over by a rule client" : "in " + platform::ToUtf8(delivery.folder);
    LogInfo("delivered " + Describe(arrival.sms, arrival.source) + ": " + phone::EntryIdHex(delivery.entryId) + " " +
            where + note);
    // The stack takes SMS off the modem whether the system is in service or
    // not; one that no rule saw must not pass unnoticed.
    if (!phone::AnyRuleClientRegistered()) {
        LogError("warning: delivered without rules: " + Describe(arrival.sms, arrival.source) +
                 ": the system is out of service (run quillctl start)");
    }
}

std::size_t SmsBridge::SendOutbox() {
    ComPtr<IMsgStore> store = session_.SmsStore();
    if (!store) return 0;
    return phone::SendSubmittedMessages(session_, store.Get(), radio_);
}

}  // namespace modem
