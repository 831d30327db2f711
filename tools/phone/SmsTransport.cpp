/*
 * Carries text messages both ways between a radio and the SMS store. An incoming message is
 * committed to the receive folder, shown to the rule clients, and then either removed because a
 * client took it over or handed to the phone's notifier; whatever is waiting submitted in the
 * Outbox is sent last. Entry ids link these stages, and the optional step callbacks tell the
 * caller how far a message has come, so that after a crash it can resume with ProcessReceivedSms
 * or RemoveTakenOverSms. Sending claims each Outbox message first and records every recipient,
 * which lets another sender continue a broken run.
 */
#include "tools/phone/SmsTransport.h"

#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/base/FailureInjection.h"
#include "platform/base/Json.h"
#include "platform/messaging/MailRuleClient.h"
#include "platform/messaging/MapiReadScope.h"
#include "platform/messaging/MapiWriteBatch.h"
#include "platform/messaging/PropValues.h"
#include "platform/messaging/SmsTransportWake.h"
#include "platform/device/ShellJournal.h"
#include "platform/base/Utf.h"
#include "tools/phone/NewMessageNotifier.h"
#include "tools/phone/OutboxClaim.h"
#include "tools/phone/RuleClientHost.h"
#include "tools/phone/ProgramName.h"

namespace phone {
namespace {

bool Fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", ProgramName(), what);
    return false;
}

// Writes `values` and the message's PR_MESSAGE_SIZE: their stored size, that
// of `recipientValues` and the size value's own four bytes.
bool SetPropsWithSize(IMessage* message, std::span<const SPropValue> values,
                      std::span<const SPropValue> recipientValues = {}) {
    // The size value has to go into the same SetProps call, so the caller's values are copied into
    // a list that can grow.
    std::vector<SPropValue> all(values.begin(), values.end());
    all.push_back(NumberPropValue(PR_MESSAGE_SIZE, StoredSizeOf(values) + StoredSizeOf(recipientValues) + 4));
    return SUCCEEDED(message->SetProps(static_cast<ULONG>(all.size()), all.data(), nullptr));
}

// The id is not const because SBinary holds a pointer to writable bytes; a caller with a const id
// passes a copy, as RemoveTakenOverSms does.
bool DeleteMessage(IMAPIFolder* folder, EntryId& id) {
    SBinary entry{static_cast<ULONG>(id.size()), id.data()};
    ENTRYLIST list{1, &entry};
    return SUCCEEDED(folder->DeleteMessages(&list, 0, nullptr, 0));
}

// The SMS addresses of a message's recipients.
std::vector<std::u16string> RecipientAddresses(IMessage* message) {
    std::vector<std::u16string> addresses;
    ComPtr<IMAPITable> table;
    if (FAILED(message->GetRecipientTable(0, table.Put()))) return addresses;
    // The single column fixes the address at lpProps[0] in the rows read below.
    static const ULONG kColumns[] = {PR_EMAIL_ADDRESS};
    SPropTagArray columns{1, kColumns};
    SRowSet* raw = nullptr;
    // The row count is simply larger than any real list, so one call fetches all recipients.
    if (FAILED(table->SetColumns(&columns, 0)) || FAILED(table->QueryRows(1 << 30, 0, &raw))) return addresses;
    RowSet rows(raw);
    for (ULONG i = 0; i < rows->cRows; ++i) {
        // A row without an address is left out. SendSubmittedMessages counts its progress by
        // position in this list, so a change to the filter or the order would make a resumed
        // sending skip or repeat recipients.
        if (auto address = TextValue(rows->aRow[i].lpProps[0], PR_EMAIL_ADDRESS)) addresses.push_back(*address);
    }
    return addresses;
}

}  // namespace

namespace {

// The SMS store's receive folder, opened, with its entry id.
ComPtr<IMAPIFolder> OpenInbox(PhoneSession& session, IMsgStore* store, EntryId* inboxId) {
    // The scope spans both the lookup of the receive folder and its opening.
    platform::MessageReadScope reading(session.Get());
    ULONG size = 0;
    ENTRYID* raw = nullptr;
    if (FAILED(store->GetReceiveFolder(nullptr, 0, &size, &raw, nullptr))) {
        Fail("the SMS store has no receive folder");
        return nullptr;
    }
    // The id is copied out before the buffer that MAPI allocated is freed. It is filled in even
    // when the folder then fails to open, so callers must test the returned folder and not the id.
    inboxId->assign(raw, raw + size);
    MAPIFreeBuffer(raw);
    return OpenFolder(session.Get(), *inboxId);
}

EntryId Deliver(IMAPISession* session, IMAPIFolder* inbox, const std::u16string& from, const std::u16string& text,
                const std::optional<FILETIME>& timestamp) {
    // The message and its properties reach the store in one commit: no
    // program sees it without its text, and a failed write leaves nothing.
    platform::MessageWriteBatch batch(session);
    ComPtr<IMessage> message;
    // A null inbox is accepted and reported here, which is why CreateIncomingSms and ReceiveSms
    // pass on the result of OpenInbox untested.
    if (inbox == nullptr || FAILED(inbox->CreateMessage(nullptr, 0, message.Put()))) {
        Fail("the message cannot be delivered into the inbox");
        return {};
    }
    FILETIME now = Now();
    // A message with its own timestamp keeps it as delivery time, while the modification time is
    // the present: one stamped 09:00 and stored at 09:05 carries both. Without a timestamp the two
    // are equal.
    FILETIME delivered = timestamp.value_or(now);
    SPropValue props[] = {
        TextPropValue(PR_SUBJECT, text.c_str()),
        TextPropValue(PR_SENDER_EMAIL_ADDRESS, from.c_str()),
        TextPropValue(PR_SENDER_NAME, from.c_str()),
        TextPropValue(PR_MESSAGE_CLASS, u"IPM.SMStext"),
        NumberPropValue(PR_MSG_STATUS, MSGSTATUS_RECTYPE_SMS),
        NumberPropValue(PR_MESSAGE_FLAGS, 0),
        TimePropValue(PR_MESSAGE_DELIVERY_TIME, delivered),
        TimePropValue(PR_LAST_MODIFICATION_TIME, now),
    };
    if (!SetPropsWithSize(message.Get(), props)) {
        Fail("the message's properties cannot be written");
        return {};
    }
    // The id is read while the message is still open, but it is returned only after the commit has
    // succeeded, so a caller never holds the id of a message that was not stored.
    MapiBuffer<SPropValue> idValue = ReadProps(message.Get(), {PR_ENTRYID});
    EntryId id = idValue ? BinaryValue(idValue[0], PR_ENTRYID) : EntryId();
    message.Reset();
    if (!batch.Commit()) {
        Fail("the message cannot be delivered into the inbox");
        return {};
    }
    return id;
}

}  // namespace

// Stores the message and does nothing more: no rule client runs, no bubble is handed over and the
// Outbox is not sent.
EntryId CreateIncomingSms(PhoneSession& session, const std::u16string& from, const std::u16string& text) {
    ComPtr<IMsgStore> store = session.SmsStore();
    if (!store) return {};
    EntryId inboxId;
    ComPtr<IMAPIFolder> inbox = OpenInbox(session, store.Get(), &inboxId);
    return Deliver(session.Get(), inbox.Get(), from, text, std::nullopt);
}

// Sending means appending one line to the journal, so the answer is true and the caller goes on to
// file the message as sent.
bool JournalRadio::Send(const std::u16string& to, const std::u16string& text, std::span<const BYTE> entryId) {
    platform::Json line = {{"to", platform::ToUtf8(to)}, {"text", platform::ToUtf8(text)}, {"entryid", EntryIdHex(entryId)}};
    platform::AppendJournalLine(kSentJournal, platform::JsonLine(line));
    return true;
}

Delivery ReceiveSms(PhoneSession& session, const std::u16string& from, const std::u16string& text) {
    JournalRadio radio;
    return ReceiveSms(session, IncomingSms{from, text, std::nullopt}, radio);
}

namespace {

// Whether the folder `folderId` holds the message `id`.
bool FolderHolds(PhoneSession& session, const EntryId& folderId, const EntryId& id) {
    // A message that is gone cannot be opened and one that was moved names another parent; both
    // give false.
    ComPtr<IMessage> message = OpenMessage(session.Get(), id);
    MapiBuffer<SPropValue> parent = message ? ReadProps(message.Get(), {PR_PARENT_ENTRYID}) : nullptr;
    return parent && BinaryValue(parent[0], PR_PARENT_ENTRYID) == folderId;
}

// Runs the rule clients on the delivered message `delivery->entryId` of
// `inbox`, honours their result and sends what they submitted.
void RunRuleClients(PhoneSession& session, IMsgStore* store, IMAPIFolder* inbox, const EntryId& inboxId,
                    SmsRadio& radio, const DeliverySteps& steps, Delivery* delivery) {
    // What the rule clients submit is sent below, by this transport.
    platform::SubmissionsSentHere sentHere;
    delivery->folder = FolderPathOf(session.Get(), inboxId);
    {
        // The host lives only in this block, so the clients are released and their libraries are
        // offered for unloading before the Outbox is sent.
        RuleClientHost host(store);
        RuleClientCall call = host.Process(store, delivery->entryId, inboxId, &delivery->handled);
        // Both conditions are needed, and they are read from the last client called. A client that
        // stops the chain with another event type leaves the message in the inbox, and it gets the
        // phone's bubble, although `handled` is true.
        bool takenOver = call.eventType == fnevObjectDeleted && call.handled == MRC_HANDLED_DONTCONTINUE;
        // Told before the taken-over message is removed: a crash between
        // the two leaves a message whose rules have run, to be removed only.
        if (steps.ruled) steps.ruled(delivery->entryId, takenOver);
        platform::KillPoint("ReceiveSms:ruled");
        if (takenOver) {
            delivery->removed = DeleteMessage(inbox, delivery->entryId);
            if (!delivery->removed) Fail("the taken-over message cannot be removed from the inbox");
            // Told only after a successful deletion, so a caller that keeps track still knows of a
            // taken-over message that remains in the inbox.
            if (delivery->removed && steps.removed) steps.removed(delivery->entryId);
        } else {
            // A message a rule client took over has its bubble from that
            // client (the engine's alert); every other one has the phone's.
            delivery->bubbleHandOver = HandOverNewMessage(delivery->entryId);
        }
    }
    // This runs whether or not the message was taken over, and it sends everything submitted in
    // the Outbox, including what an earlier run left there.
    delivery->sent = SendSubmittedMessages(session, store, radio);
    // Means that the steps were gone through; a failed removal shows in `removed`, and the number
    // of messages sent in `sent`.
    delivery->ok = true;
}

}  // namespace

Delivery ReceiveSms(PhoneSession& session, const IncomingSms& sms, SmsRadio& radio, const DeliverySteps& steps) {
    Delivery delivery;
    ComPtr<IMsgStore> store = session.SmsStore();
    if (!store) return delivery;
    EntryId inboxId;
    ComPtr<IMAPIFolder> inbox = OpenInbox(session, store.Get(), &inboxId);
    delivery.entryId = Deliver(session.Get(), inbox.Get(), sms.from, sms.text, sms.timestamp);
    // Without an id there is nothing for the rule clients to work on, so neither they nor any
    // callback are reached.
    if (delivery.entryId.empty()) return delivery;
    platform::KillPoint("ReceiveSms:delivered");
    // The commit lies behind this call, so the id told here names a stored message. A crash just
    // before it leaves a message in the inbox that the caller was not told of.
    if (steps.stored) steps.stored(delivery.entryId);
    platform::KillPoint("ReceiveSms:stored");
    RunRuleClients(session, store.Get(), inbox.Get(), inboxId, radio, steps, &delivery);
    return delivery;
}

Delivery ProcessReceivedSms(PhoneSession& session, const EntryId& entryId, SmsRadio& radio,
                            const DeliverySteps& steps) {
    Delivery delivery;
    ComPtr<IMsgStore> store = session.SmsStore();
    if (!store) return delivery;
    EntryId inboxId;
    ComPtr<IMAPIFolder> inbox = OpenInbox(session, store.Get(), &inboxId);
    // The message may have been moved or deleted since it was stored; the rules then must not run
    // on it. The entry id in the result is set only after this test, so an empty one means that
    // nothing was processed.
    if (!inbox || !FolderHolds(session, inboxId, entryId)) return delivery;
    delivery.entryId = entryId;
    RunRuleClients(session, store.Get(), inbox.Get(), inboxId, radio, steps, &delivery);
    return delivery;
}

bool RemoveTakenOverSms(PhoneSession& session, const EntryId& entryId) {
    ComPtr<IMsgStore> store = session.SmsStore();
    if (!store) return false;
    EntryId inboxId;
    ComPtr<IMAPIFolder> inbox = OpenInbox(session, store.Get(), &inboxId);
    if (!inbox) return false;
    // A message no longer in the inbox counts as removed, so the call can be repeated after a
    // crash between the deletion and the caller's note of it.
    if (!FolderHolds(session, inboxId, entryId)) return true;
    EntryId id = entryId;
    return DeleteMessage(inbox.Get(), id);
}

EntryId CreateOutgoingSms(PhoneSession& session, IMsgStore* store, const std::u16string& to,
                          const std::u16string& text) {
    ComPtr<IMAPIFolder> outbox = OpenFolder(session.Get(), StoreFolderId(store, PR_IPM_OUTBOX_ENTRYID));
    ComPtr<IMessage> message;
    if (!outbox || FAILED(outbox->CreateMessage(nullptr, 0, message.Put()))) {
        Fail("no message can be created in the Outbox");
        return {};
    }
    SPropValue props[] = {
        TextPropValue(PR_SUBJECT, text.c_str()),
        TextPropValue(PR_SENDER_EMAIL_ADDRESS, u""),
        NumberPropValue(PR_MSG_STATUS, MSGSTATUS_RECTYPE_SMS),
        NumberPropValue(PR_MESSAGE_FLAGS, MSGFLAG_UNSENT | MSGFLAG_FROMME),
        TextPropValue(PR_MESSAGE_CLASS, u"IPM.SMStext"),
    };
    // These values go to ModifyRecipients, not to SetProps, but they are counted in the message's
    // size.
    SPropValue recipientProps[] = {
        NumberPropValue(PR_RECIPIENT_TYPE, MAPI_TO),
        TextPropValue(PR_ADDRTYPE, u"SMS"),
        TextPropValue(PR_EMAIL_ADDRESS, to.c_str()),
    };
    ADRENTRY entry;
    // Must equal the number of values in recipientProps.
    entry.cValues = 3;
    entry.rgPropVals = recipientProps;
    ADRLIST recipients{1, &entry};
    // The order matters: submitting comes last, so the message has its text and recipient by the
    // time it is marked for sending. A failure in an earlier step skips the submission, and
    // SendSubmittedMessages passes over messages without the submit flag.
    if (!SetPropsWithSize(message.Get(), props, recipientProps) ||
        FAILED(message->ModifyRecipients(MODRECIP_ADD, &recipients)) || FAILED(message->SubmitMessage(0))) {
        Fail("the message cannot be written and submitted");
        return {};
    }
    MapiBuffer<SPropValue> idValue = ReadProps(message.Get(), {PR_ENTRYID});
    return idValue ? BinaryValue(idValue[0], PR_ENTRYID) : EntryId();
}

std::size_t SendSubmittedMessages(PhoneSession& session, IMsgStore* store) {
    JournalRadio radio;
    return SendSubmittedMessages(session, store, radio);
}

std::size_t SendSubmittedMessages(PhoneSession& session, IMsgStore* store, SmsRadio& radio) {
    // The threads of one program send one at a time: its own claims are
    // its to take again (after a failed send), so they cannot keep two of
    // its threads apart.
    static std::mutex sending;
    // Held until the function returns, radio calls included, so a second thread waits for the
    // whole run and then lists the Outbox afresh.
    std::lock_guard one(sending);
    EntryId outboxId;
    ComPtr<IMAPIFolder> outbox;
    RowSet rows;
    {
        // The Outbox and its list in one read.
        platform::MessageReadScope reading(session.Get());
        outboxId = StoreFolderId(store, PR_IPM_OUTBOX_ENTRYID);
        outbox = OpenFolder(session.Get(), outboxId);
        if (!outbox) return 0;
        ComPtr<IMAPITable> table;
        if (FAILED(outbox->GetContentsTable(0, table.Put()))) return 0;
        static const ULONG kColumns[] = {PR_ENTRYID, PR_MESSAGE_FLAGS};
        SPropTagArray columns{2, kColumns};
        SRowSet* raw = nullptr;
        if (FAILED(table->SetColumns(&columns, 0)) || FAILED(table->QueryRows(1 << 30, 0, &raw))) return 0;
        // The rows are kept beyond the read scope, which ends here, before anything is claimed or
        // sent. They are a snapshot: a message submitted later waits for the next call, and a
        // listed one may have gone by its turn.
        rows = RowSet(raw);
    }
    // Sent Items is opened for the first message sent: most receptions send none.
    ComPtr<IMAPIFolder> sentItems;
    std::size_t sent = 0;
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SRow& row = rows->aRow[i];
        // The tag is compared first because a row lacking the property has another tag in that
        // place, and its value is then no flag word.
        if (row.lpProps[1].ulPropTag != PR_MESSAGE_FLAGS || (row.lpProps[1].Value.ul & MSGFLAG_SUBMIT) == 0) continue;
        if (!sentItems) sentItems = OpenFolder(session.Get(), StoreFolderId(store, PR_IPM_SENTMAIL_ENTRYID));
        // Tested before the claim and the radio, so no message goes out while there is no folder
        // to file it in.
        if (!sentItems) return sent;
        EntryId id = BinaryValue(row.lpProps[0], PR_ENTRYID);
        // The claim, not the listed flag, decides who sends, since the list may be out of date by
        // now.
        std::optional<ClaimedMessage> claimed = ClaimForSending(session, outboxId, id);
        if (!claimed) continue;  // another sender has it, or it left meanwhile
        platform::KillPoint("SendSubmittedMessages:claimed");
        ComPtr<IMessage> message = OpenMessage(session.Get(), id);
        if (!message) continue;
        MapiBuffer<SPropValue> subject = ReadProps(message.Get(), {PR_SUBJECT});
        std::u16string text = subject ? TextValue(subject[0], PR_SUBJECT).value_or(u"") : u"";
        std::vector<std::u16string> recipients = RecipientAddresses(message.Get());
        message.Reset();
        bool left = true;
        // Each recipient sent to is recorded at once: a sender killed after
        // it leaves its successor the rest only.
        for (ULONG k = claimed->recipientsSent; k < recipients.size(); ++k) {
            // A refusal ends this message at once; the recipients before it are already recorded
            // and are not sent to again.
            if (!radio.Send(recipients[k], text, id)) {
                left = false;
                break;
            }
            // The record is a count, not a position. With three recipients and one already sent,
            // the loop starts at k = 1, sends to the second and records 2, then sends to the third
            // and records 3. A failure to record is only reported, as the text has already gone
            // out.
            if (!RecordRecipientsSent(session, id, k + 1)) Fail("a sent message cannot be marked sent");
            platform::KillPoint("SendSubmittedMessages:recorded");
        }
        if (!left) {
            ReleaseClaim(session, id);  // stays submitted for the next sending
            continue;
        }
        // Reached only when no recipient is left to send to. The result counts messages, not
        // recipients: one message to three numbers adds 1, and one that went out but could not be
        // filed adds nothing.
        if (FinishSending(session, outbox.Get(), sentItems.Get(), id, claimed->flags)) {
            ++sent;
        } else {
            Fail("a sent message cannot be moved into Sent Items");
        }
    }
    return sent;
}

}  // namespace phone
