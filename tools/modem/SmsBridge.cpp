#include "tools/modem/SmsBridge.h"

#include "platform/NamedLock.h"
#include "platform/Registry.h"
#include "platform/Utf.h"
#include "tools/modem/ModemLog.h"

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
    if (std::optional<std::string> why = RejectionOf(sms)) {
        LogError("not delivered: " + Describe(sms, source) + ": " + *why);
        return Outcome::kRejected;
    }
    // Two programs of the device (smsd's eventhandlers of two modems, a
    // handler and a running bridge) may be handed the same message at once.
    platform::NamedLock lock("quillmodem-delivery");
    if (!lock.Held()) LogError("the delivery lock cannot be taken; delivering without it");
    DeliveryLedger::State state = DeliveryLedger::State::kUnknown;
    {
        // The look-up and the pending mark of a new message commit together.
        platform::RegistryTransaction transaction;
        state = ledger_.Lookup(sms);
        if (state == DeliveryLedger::State::kUnknown &&
            (!ledger_.MarkPending(sms) || (transaction.Active() && !transaction.Commit()))) {
            LogError("the delivery ledger cannot be written");
        }
    }
    // A pending entry is a delivery that a crash cut short: when the store
    // got the message, it is still in the receive folder.
    if (state == DeliveryLedger::State::kPending && DeliveryLedger::InReceiveFolder(session_, sms)) {
        ledger_.MarkStored(sms, {});
        state = DeliveryLedger::State::kStored;
    }
    if (state == DeliveryLedger::State::kStored) {
        LogInfo("already delivered: " + Describe(sms, source));
        return Outcome::kAlreadyDelivered;
    }
    phone::Delivery delivery = phone::ReceiveSms(session_, sms, radio_, [&](const phone::EntryId& id) {
        if (!ledger_.MarkStored(sms, id)) LogError("the delivery ledger cannot be written");
    });
    if (!delivery.ok) {
        LogError("not delivered: " + Describe(sms, source) + ": the store refused it");
        return Outcome::kFailed;
    }
    std::string where = delivery.removed ? "taken over by a rule client" : "in " + platform::ToUtf8(delivery.folder);
    LogInfo("delivered " + Describe(sms, source) + ": " + phone::EntryIdHex(delivery.entryId) + " " + where);
    return Outcome::kDelivered;
}

std::size_t SmsBridge::SendOutbox() {
    ComPtr<IMsgStore> store = session_.SmsStore();
    if (!store) return 0;
    return phone::SendSubmittedMessages(session_, store.Get(), radio_);
}

}  // namespace modem
