/*
 * Each MAPI step feeds the next: the store yields the Outbox id, the id opens the folder, the
 * folder creates the message, and the message takes its properties, then its recipient, then the
 * submission. The callback sits between creation and filling, so the id it hands out belongs to a
 * message that is still empty. No step is retried or undone; a failure goes straight to FatalError
 * and leaves a message already created where it is.
 */
#include "store/OutgoingSms.h"

#include <string>
#include <vector>

#include "foundation/FatalError.h"
#include "platform/messaging/MapiSession.h"
#include "platform/messaging/PropValues.h"

namespace {

// MAPI marks a property it cannot return with a different tag, so the tag is compared before the
// union is read as binary. A mismatch or a null pointer gives an empty vector.
std::vector<BYTE> BinaryOf(const SPropValue& value, ULONG tag) {
    if (value.ulPropTag != tag || value.Value.bin.lpb == nullptr) return {};
    return std::vector<BYTE>(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
}

}  // namespace

void SubmitTextMessage(IMsgStore* store, std::u16string_view number, std::u16string_view text,
                       std::u16string_view place,
                       const std::function<void(std::span<const BYTE> entryId)>& created) {
    static const ULONG kOutbox[] = {PR_IPM_OUTBOX_ENTRYID};
    SPropTagArray outboxTag{1, kOutbox};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(store->GetProps(&outboxTag, MAPI_UNICODE, &count, &raw)) || count != 1) {
        // Freed by hand, because the MapiBuffer that would own it is made only after this check.
        MAPIFreeBuffer(raw);
        FatalError(u"GetProps failed.", place);
    }
    MapiBuffer<SPropValue> outboxValue(raw);
    std::vector<BYTE> outboxId = BinaryOf(outboxValue[0], PR_IPM_OUTBOX_ENTRYID);

    ComPtr<IUnknown> object;
    ULONG objectType = 0;
    HRESULT opened = store->OpenEntry(static_cast<ULONG>(outboxId.size()), outboxId.data(), nullptr,
                                      MAPI_MODIFY, &objectType, object.Put());
    ComPtr<IMAPIFolder> outbox = SUCCEEDED(opened) ? object.As<IMAPIFolder>() : ComPtr<IMAPIFolder>();
    // An empty id is refused even when the open succeeded, since MAPI opens the root folder for an
    // absent id.
    if (FAILED(opened) || outboxId.empty() || !outbox) FatalError(u"OpenEntry failed.", place);

    ComPtr<IMessage> message;
    if (FAILED(outbox->CreateMessage(nullptr, 0, message.Put()))) {
        FatalError(u"CreateMessage failed.", place);
    }
    if (created) {
        static const ULONG kEntryId[] = {PR_ENTRYID};
        SPropTagArray idTag{1, kEntryId};
        SPropValue* rawId = nullptr;
        if (FAILED(message->GetProps(&idTag, 0, &count, &rawId)) || count != 1) {
            MAPIFreeBuffer(rawId);
            FatalError(u"GetProps failed.", place);
        }
        MapiBuffer<SPropValue> idValue(rawId);
        created(BinaryOf(idValue[0], PR_ENTRYID));
    }
    // The copy supplies the terminating zero that a view does not promise, and must outlive
    // `props`, which only points into it.
    std::u16string subject(text);
    SPropValue props[] = {
        TextPropValue(PR_SUBJECT, subject.c_str()),
        TextPropValue(PR_SENDER_EMAIL_ADDRESS, u""),
        NumberPropValue(PR_MSG_STATUS, MSGSTATUS_RECTYPE_SMS),
        NumberPropValue(PR_MESSAGE_FLAGS, MSGFLAG_UNSENT | MSGFLAG_FROMME),
        TextPropValue(PR_MESSAGE_CLASS, u"IPM.SMStext"),
    };
    if (FAILED(message->SetProps(5, props, nullptr))) FatalError(u"SetProps failed.", place);

    std::u16string address(number);
    SPropValue recipientProps[] = {
        NumberPropValue(PR_RECIPIENT_TYPE, MAPI_TO),
        TextPropValue(PR_ADDRTYPE, u"SMS"),
        TextPropValue(PR_EMAIL_ADDRESS, address.c_str()),
    };
    // The list points to the entry, the entry to the values and one value into `address`, so all
    // of them stay alive until ModifyRecipients returns.
    ADRENTRY entry;
    entry.cValues = 3;
    entry.rgPropVals = recipientProps;
    ADRLIST recipients{1, &entry};
    if (FAILED(message->ModifyRecipients(MODRECIP_ADD, &recipients))) {
        FatalError(u"ModifyRecipients failed.", place);
    }
    if (FAILED(message->SubmitMessage(0))) FatalError(u"SubmitMessage failed.", place);
}
