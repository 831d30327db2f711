/*
 * Moves a Draft between memory and the store's Drafts folder and sends it. savedId ties the two
 * together: SaveDraft and OpenDraft set it, RemoveSaved uses and clears it, and SendDraft drops
 * the saved message once the text is submitted.
 */
#include "tools/messages/Compose.h"

#include "platform/messaging/PropValues.h"
#include "tools/messages/ContactDirectory.h"
#include "tools/messages/FolderList.h"

namespace messages {
namespace {

void RemoveSaved(phone::PhoneSession& session, Draft& draft) {
    if (draft.savedId.empty()) return;
    ComPtr<IMAPIFolder> drafts = phone::OpenFolder(session.Get(), SmsStoreFolder(session, PR_IPM_DRAFTS_ENTRYID));
    if (drafts) {
        // The entry points into savedId without copying it, so the id is cleared only after the
        // deletion.
        SBinary entry{static_cast<ULONG>(draft.savedId.size()), draft.savedId.data()};
        ENTRYLIST list{1, &entry};
        drafts->DeleteMessages(&list, 0, nullptr, 0);
    }
    draft.savedId.clear();
}

}  // namespace

Draft ReplyTo(const MessageDetail& message) { return Draft{message.summary.number, u"", {}}; }

Draft ForwardOf(const MessageDetail& message) { return Draft{u"", message.summary.text, {}}; }

bool SaveDraft(phone::PhoneSession& session, Draft& draft) {
    ComPtr<IMAPIFolder> drafts = phone::OpenFolder(session.Get(), SmsStoreFolder(session, PR_IPM_DRAFTS_ENTRYID));
    if (!drafts) return false;
    // Each save makes a new message with a new id, so the earlier one goes first; this stands
    // before the check for an empty draft, which is how clearing both fields removes the saved
    // state.
    RemoveSaved(session, draft);
    if (draft.Empty()) return true;
    ComPtr<IMessage> message;
    if (FAILED(drafts->CreateMessage(nullptr, 0, message.Put()))) return false;
    SPropValue props[] = {
        TextPropValue(PR_SUBJECT, draft.text.c_str()),
        TextPropValue(PR_SENDER_EMAIL_ADDRESS, u""),
        NumberPropValue(PR_MESSAGE_FLAGS, MSGFLAG_UNSENT | MSGFLAG_FROMME | MSGFLAG_READ),
        TextPropValue(PR_MESSAGE_CLASS, u"IPM.SMStext"),
        TimePropValue(PR_LAST_MODIFICATION_TIME, phone::Now()),
    };
    SPropValue recipientProps[] = {
        NumberPropValue(PR_RECIPIENT_TYPE, MAPI_TO),
        TextPropValue(PR_ADDRTYPE, u"SMS"),
        TextPropValue(PR_EMAIL_ADDRESS, draft.to.c_str()),
    };
    ADRENTRY entry;
    // Must match the number of entries in recipientProps.
    entry.cValues = 3;
    entry.rgPropVals = recipientProps;
    ADRLIST recipients{1, &entry};
    if (FAILED(message->SetProps(static_cast<ULONG>(std::size(props)), props, nullptr)) ||
        FAILED(message->ModifyRecipients(MODRECIP_ADD, &recipients))) {
        return false;
    }
    // The store gives the message its id, so it is read back; without one the draft cannot be
    // found again and the save counts as failed.
    MapiBuffer<SPropValue> id = phone::ReadProps(message.Get(), {PR_ENTRYID});
    draft.savedId = id ? phone::BinaryValue(id[0], PR_ENTRYID) : EntryId();
    return !draft.savedId.empty();
}

std::optional<Draft> OpenDraft(IMAPISession* session, const EntryId& entryId) {
    std::optional<MessageSummary> summary = ReadSummary(session, entryId);
    if (!summary) return std::nullopt;
    return Draft{summary->number, summary->text, entryId};
}

std::u16string SendProblem(const Draft& draft) {
    // Only the number is judged; an empty text passes.
    if (NormalizedNumber(draft.to).empty()) return u"Enter the number to send to.";
    if (draft.to.find_first_of(u"\r\n") != std::u16string::npos) return u"The number must be one line.";
    return u"";
}

phone::Submission SendDraft(phone::PhoneSession& session, Draft& draft) {
    if (!SendProblem(draft).empty()) return {};
    phone::Submission submission = phone::SendTextMessage(session, draft.to, draft.text);
    // Without an entryId nothing was sent, so the saved draft is kept for another try.
    if (!submission.entryId.empty()) RemoveSaved(session, draft);
    return submission;
}

}  // namespace messages
