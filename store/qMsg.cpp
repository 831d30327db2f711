/*
 * Copies a message between MAPI and plain fields. Reading opens the message by the stored entry id
 * and passes what it finds through the setters, which cut texts and check positions. Writing opens
 * the same id and sends properties, recipients, body and attachments back. For a new message,
 * CreateWithMAPI first makes an empty one in the folder path, takes over its id and then runs the
 * same writing path. Reading appends after the current recipient and attachment counts, so a used
 * copy needs Free and a new entry id before it is read into again.
 */
#include "store/qMsg.h"

#include <algorithm>

#include "foundation/FatalError.h"
#include "platform/messaging/MapiWriteBatch.h"
#include "store/TableRows.h"
#include "store/xStore.h"

namespace {

constexpr char16_t kMaxRecipient[] = u"MAX_RECIPIENT exeed.";
constexpr char16_t kMaxAttachment[] = u"MAX_ATTACHMENT exeed.";

// A text as the setters store it: up to its first zero character.
OptionalText Measured(std::u16string_view text) {
    // For the seven characters "abc", zero, "def", find gives 3 and "abc" is kept; without a zero,
    // find gives npos and min picks the whole size. The result is always a present text, even when
    // empty; only Free makes a field absent again.
    return std::u16string(text.substr(0, std::min(text.size(), text.find(u'\0'))));
}

// The text of a value for SetProps: an absent text is no text (null).
char16_t* TextOrNull(const OptionalText& text) {
    // The cast merely fits lpszW's type. The pointer borrows from the optional's string, so the
    // field must stay alive and unchanged until the MAPI call that receives it has returned.
    return text ? const_cast<char16_t*>(text->c_str()) : nullptr;
}

SPropValue TextValue(ULONG tag, const OptionalText& text) {
    SPropValue value;
    value.ulPropTag = tag;
    value.Value.lpszW = TextOrNull(text);
    return value;
}

SPropValue LongValue(ULONG tag, DWORD number) {
    SPropValue value;
    value.ulPropTag = tag;
    value.Value.ul = number;
    return value;
}

SPropValue TimeValue(ULONG tag, const FILETIME& time) {
    SPropValue value;
    value.ulPropTag = tag;
    value.Value.ft = time;
    return value;
}

// Opens a property stream; a failure ends the program with "OpenProperty
// failed." at `place`.
ComPtr<IStream> OpenStreamOrFail(IMAPIProp* object, ULONG tag, std::u16string_view place) {
    // The readers and the writers of bodies and attachments share this helper, so a stream is
    // opened with MAPI_MODIFY even when it is only read.
    ComPtr<IStream> stream;
    if (FAILED(object->OpenProperty(tag, nullptr, 0, MAPI_MODIFY, stream.Put())) || !stream) {
        FatalError(u"OpenProperty failed.", place);
    }
    return stream;
}

// Reads exactly `size` bytes, else "Read failed." at `place`.
std::vector<BYTE> ReadExactly(IStream* stream, DWORD size, std::u16string_view place) {
    std::vector<BYTE> bytes(size);
    // Returning here keeps an empty body or attachment from depending on how a stream answers a
    // read of nothing.
    if (size == 0) return bytes;
    ULONG read = 0;
    // A successful call may still deliver less than was asked: 8 bytes for a request of 10 count
    // as a failure, so callers can rely on the vector being full.
    if (FAILED(stream->Read(bytes.data(), size, &read)) || read != size) {
        FatalError(u"Read failed.", place);
    }
    return bytes;
}

// Writes all of `bytes`, else "Write failed." at `place`.
void WriteExactly(IStream* stream, std::span<const BYTE> bytes, std::u16string_view place) {
    ULONG written = 0;
    auto size = static_cast<ULONG>(bytes.size());
    if (FAILED(stream->Write(bytes.data(), size, &written)) || written != size) {
        FatalError(u"Write failed.", place);
    }
}

}  // namespace

qMsg::qMsg(IMAPISession* session, std::span<const BYTE> entryId) : session_(session) {
    SetEntryID(entryId);
}

// The session is kept, so the object can serve another message, but the entry id is dropped and
// must be set before the next open. Every recipient and attachment slot is cleared, not just those
// below the counts, because the setters can fill slots the count does not yet cover.
void qMsg::Free() {
    folderPath_.clear();
    entryId_.clear();
    subjectPrefix_.reset();
    subject_.reset();
    senderName_.reset();
    senderEmail_.reset();
    msgStatus_ = 0;
    messageSize_ = 0;
    contentLength_ = 0;
    messageFlags_ = 0;
    deliveryTime_ = FILETIME();
    lastModificationTime_ = FILETIME();
    messageClass_.reset();
    serviceName_.reset();
    hasAttach_ = 0;
    recipientCount_ = 0;
    recipients_.fill(qMsgRecipient());
    body_.clear();
    attachmentCount_ = 0;
    attachments_.fill(qMsgAttachment());
}

void qMsg::Reset() { Free(); }

void qMsg::SetFolderPath(std::u16string_view path) { folderPath_ = path; }

// ---- Store operations --------------------------------------------------------

IMessage* qMsg::OpenMessage(std::u16string_view place) {
    ULONG type = 0;
    ComPtr<IUnknown> object;
    // A null session stops the condition before it is used. The type is checked as well, because
    // OpenEntry opens whatever object the id names, a folder included.
    if (session_ == nullptr ||
        FAILED(session_->OpenEntry(EntryIDLength(), entryId_.data(), nullptr, 0, &type, object.Put())) ||
        !object || type != MAPI_MESSAGE) {
        FatalError(u"OpenEntry failed.", place);
    }
    ComPtr<IMessage> message = object.As<IMessage>();
    if (!message) FatalError(u"OpenEntry failed.", place);
    // The reference passes to the caller, which has to adopt it, as GetMAPI and SetMAPI do, or it
    // would leak.
    return message.Detach();
}

void qMsg::GetMAPI() {
    ComPtr<IMessage> message = ComPtr<IMessage>::Adopt(OpenMessage(u"qMsg::GetMAPI"));
    Read(message.Get());
}

bool qMsg::GetMAPIUnlessGone() {
    ULONG type = 0;
    ComPtr<IUnknown> object;
    // A null session is turned into an ordinary failure code, so it runs into the same FatalError
    // as a failed open and is not mistaken for a missing message.
    HRESULT opened = session_ == nullptr ? MAPI_E_CALL_FAILED
                                         : session_->OpenEntry(EntryIDLength(), entryId_.data(), nullptr, 0,
                                                               &type, object.Put());
    // Only this code means "gone". The fields are still untouched at this point, so the caller
    // keeps the copy as it was.
    if (opened == MAPI_E_NOT_FOUND) return false;
    ComPtr<IMessage> message;
    if (SUCCEEDED(opened) && object && type == MAPI_MESSAGE) message = object.As<IMessage>();
    if (!message) FatalError(u"OpenEntry failed.", u"qMsg::GetMAPI");
    Read(message.Get());
    return true;
}

void qMsg::Read(IMessage* message) {
    GetProperties(message);
    GetRecipients(message);
    GetMessageBody(message);
    GetAttachments(message);
}

void qMsg::SetMAPI() {
    // The properties, recipients, body and attachments reach other programs
    // together, in one commit instead of one per call.
    platform::MessageWriteBatch batch(session_);
    // The writers run between the opening of the batch and its Commit; a FatalError in one of them
    // leaves before Commit is reached. Recipients and attachments are added to those the message
    // already has, never replaced.
    ComPtr<IMessage> message = ComPtr<IMessage>::Adopt(OpenMessage(u"qMsg::SetMAPI"));
    SetProperties(message.Get());
    SetRecipients(message.Get());
    SetMessageBody(message.Get());
    SetAttachments(message.Get());
    if (!batch.Commit()) FatalError(u"Commit failed.", u"qMsg::SetMAPI");
}

void qMsg::CreateMessage() {
    constexpr char16_t kPlace[] = u"qMsg::CreateMessage";
    // The folder path must have been set before this, as it decides where the message is made.
    ComPtr<IMAPIFolder> folder =
        ComPtr<IMAPIFolder>::Adopt(ProgramStore().OpenFolder(session_, folderPath_));
    ComPtr<IMessage> message;
    if (FAILED(folder->CreateMessage(nullptr, 0, message.Put())) || !message) {
        FatalError(u"CreateMessage failed.", kPlace);
    }
    const ULONG tag = PR_ENTRYID;
    SPropTagArray tags{1, &tag};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(message->GetProps(&tags, 0, &count, &raw)) || raw == nullptr) {
        MAPIFreeBuffer(raw);
        FatalError(u"GetProps failed.", kPlace);
    }
    MapiBuffer<SPropValue> values(raw);
    // Only a value that really carries the entry id replaces the one held. SetEntryID copies the
    // bytes, which belong to the buffer freed at the end of this method.
    if (values[0].ulPropTag == PR_ENTRYID) {
        SetEntryID(std::span<const BYTE>(values[0].Value.bin.lpb, values[0].Value.bin.cb));
    }
}

void qMsg::CreateWithMAPI() {
    // This batch spans both the creation and the filling. SetMAPI opens and commits a batch of its
    // own inside it, and finds the new message through the id that CreateMessage stored, so the
    // two calls cannot be swapped.
    platform::MessageWriteBatch batch(session_);
    CreateMessage();
    SetMAPI();
    if (!batch.Commit()) FatalError(u"Commit failed.", u"qMsg::SetMAPI");
}

// ---- Readers -------------------------------------------------------------------

void qMsg::GetProperties(IMessage* message) {
    // GetProps answers in the order asked, so values[i] belongs to kTags[i], and the loop below
    // depends on it. A tag added here also needs a case in the switch, or its value is dropped.
    static constexpr ULONG kTags[] = {
        PR_ENTRYID,        PR_SUBJECT_PREFIX, PR_SUBJECT,         PR_SENDER_NAME,
        PR_SENDER_EMAIL_ADDRESS, PR_MSG_STATUS, PR_MESSAGE_SIZE, PR_CONTENT_LENGTH,
        PR_MESSAGE_FLAGS,  PR_MESSAGE_DELIVERY_TIME, PR_LAST_MODIFICATION_TIME,
        PR_MESSAGE_CLASS,  PR_SERVICE_NAME,   PR_HASATTACH};
    constexpr ULONG kCount = sizeof(kTags) / sizeof(kTags[0]);
    SPropTagArray tags{kCount, kTags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (message->GetProps(&tags, MAPI_UNICODE, &count, &raw) != S_OK || raw == nullptr || count != kCount) {
        MAPIFreeBuffer(raw);
        FatalError(u"GetProps failed.", u"qMsg::GetProperties");
    }
    MapiBuffer<SPropValue> values(raw);
    // The entry id (value 0) is not taken: the copy already has it.
    for (ULONG i = 1; i < kCount; ++i) {
        const SPropValue& value = values[i];
        // MAPI returns such a property under an error tag, whose union holds no usable value. The
        // field then keeps what it had before, which after Free is an absent text or a zero.
        if (value.ulPropTag != kTags[i]) continue;  // a property the message lacks
        switch (value.ulPropTag) {
            case PR_SUBJECT_PREFIX: SetSubjectPrefix(value.Value.lpszW); break;
            case PR_SUBJECT: SetSubject(value.Value.lpszW); break;
            case PR_SENDER_NAME: SetSenderName(value.Value.lpszW); break;
            case PR_SENDER_EMAIL_ADDRESS: SetSenderEmail(value.Value.lpszW); break;
            case PR_MSG_STATUS: SetMsgStatus(value.Value.ul); break;
            case PR_MESSAGE_SIZE: SetMessageSize(value.Value.ul); break;
            case PR_CONTENT_LENGTH: SetContentLength(value.Value.ul); break;
            case PR_MESSAGE_FLAGS: SetMessageFlags(value.Value.ul); break;
            case PR_MESSAGE_DELIVERY_TIME: SetDeliveryTime(value.Value.ft); break;
            case PR_LAST_MODIFICATION_TIME: SetLastModificationTime(value.Value.ft); break;
            case PR_MESSAGE_CLASS: SetMessageClass(value.Value.lpszW); break;
            case PR_SERVICE_NAME: SetServiceName(value.Value.lpszW); break;
            case PR_HASATTACH: SetHasAttach(value.Value.b); break;
            default: break;
        }
    }
}

void qMsg::GetRecipients(IMessage* message) {
    ComPtr<IMAPITable> table;
    // A message whose recipients cannot be listed simply has none.
    if (FAILED(message->GetRecipientTable(0, table.Put())) || !table) return;
    while (RowSet rows = NextRow(table.Get())) {
        // Checked before the row is stored, so exactly MAX_RECIPIENT rows fit and one more ends
        // the program.
        if (recipientCount_ == MAX_RECIPIENT) FatalError(kMaxRecipient, u"qMsg::GetRecipients");
        const SRow& row = rows->aRow[0];
        DWORD i = recipientCount_;
        // No columns are chosen for this table, so values are recognised by tag and not by
        // position, and tags that the copy has no field for are passed over.
        for (ULONG v = 0; v < row.cValues; ++v) {
            const SPropValue& value = row.lpProps[v];
            switch (value.ulPropTag) {
                case PR_RECIPIENT_TYPE: SetRecipientType(i, value.Value.ul); break;
                case PR_ADDRTYPE: SetRecipientAddrType(i, value.Value.lpszW); break;
                case PR_EMAIL_ADDRESS: SetRecipientEmail(i, value.Value.lpszW); break;
                case PR_DISPLAY_NAME: SetRecipientName(i, value.Value.lpszW); break;
                default: break;
            }
        }
        // Raised only after the whole row is stored, so the count never covers a half-filled slot.
        ++recipientCount_;
    }
}

void qMsg::GetMessageBody(IMessage* message) {
    constexpr char16_t kPlace[] = u"qMsg::GetMessageBody";
    ComPtr<IStream> stream = OpenStreamOrFail(message, PR_BODY_W, kPlace);
    STATSTG stat;
    // A stream that cannot tell its size gives an empty body.
    DWORD length = 0;
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
        // The size is in bytes, not characters: a body of ten UTF-16 units gives 20.
        length = static_cast<DWORD>(stat.cbSize.QuadPart & 0xFFFFFFFFu);
    }
    body_ = ReadExactly(stream.Get(), length, kPlace);
}

void qMsg::GetAttachments(IMessage* message) {
    constexpr char16_t kPlace[] = u"qMsg::GetAttachments";
    ComPtr<IMAPITable> table;
    if (FAILED(message->GetAttachmentTable(0, table.Put())) || !table) {
        FatalError(u"GetAttachmentTable failed.", kPlace);
    }
    const ULONG columns[] = {PR_ATTACH_NUM, PR_ATTACH_SIZE, PR_ATTACH_METHOD, PR_ATTACH_FILENAME};
    SPropTagArray columnArray{4, columns};
    // The number and the size have to be among the columns, because ReadAttachmentData opens the
    // attachment by the one and reads as many bytes as the other says.
    if (FAILED(table->SetColumns(&columnArray, 0))) FatalError(u"SetColumns failed.", kPlace);
    while (RowSet rows = NextRow(table.Get())) {
        if (attachmentCount_ == MAX_ATTACHMENT) FatalError(kMaxAttachment, kPlace);
        const SRow& row = rows->aRow[0];
        DWORD j = attachmentCount_;
        for (ULONG v = 0; v < row.cValues; ++v) {
            const SPropValue& value = row.lpProps[v];
            switch (value.ulPropTag) {
                case PR_ATTACH_NUM: SetAttachNum(j, value.Value.ul); break;
                case PR_ATTACH_SIZE: SetAttachSize(j, value.Value.ul); break;
                case PR_ATTACH_METHOD: SetAttachMethod(j, value.Value.ul); break;
                case PR_ATTACH_FILENAME: SetAttachFileName(j, value.Value.lpszW); break;
                default: break;
            }
        }
        // Must follow the loop over the columns, which fills in the `num` and `size` used here.
        ReadAttachmentData(message, attachments_[j]);
        ++attachmentCount_;
    }
}

void qMsg::ReadAttachmentData(IMessage* message, qMsgAttachment& attachment) {
    constexpr char16_t kPlace[] = u"qMsg::GetAttachments";
    ComPtr<IAttach> attach;
    if (FAILED(message->OpenAttach(attachment.num, nullptr, 0, attach.Put())) || !attach) {
        FatalError(u"OpenAttach failed.", kPlace);
    }
    ComPtr<IStream> stream = OpenStreamOrFail(attach.Get(), PR_ATTACH_DATA_BIN, kPlace);
    // The size from the table row decides the length: a stream that holds less ends the program,
    // and bytes beyond that size stay unread. Afterwards `data` is exactly `size` bytes long.
    attachment.data = ReadExactly(stream.Get(), attachment.size, kPlace);
}

// ---- Writers -------------------------------------------------------------------

void qMsg::SetProperties(IMessage* message) {
    // The delivery time is left out (tag 0) unless both of its halves are set.
    bool hasDeliveryTime = deliveryTime_.dwLowDateTime != 0 && deliveryTime_.dwHighDateTime != 0;
    SPropValue delivery = TimeValue(PR_MESSAGE_DELIVERY_TIME, deliveryTime_);
    // The entry keeps its place in the array under a neutral tag, so SetProps is given 13 values
    // either way.
    if (!hasDeliveryTime) delivery.ulPropTag = PROP_TAG(PT_UNSPECIFIED, 0);
    SPropValue hasAttach;
    hasAttach.ulPropTag = PR_HASATTACH;
    hasAttach.Value.b = hasAttach_;
    SPropValue values[] = {TextValue(PR_SUBJECT_PREFIX, subjectPrefix_),
                           TextValue(PR_SUBJECT, subject_),
                           TextValue(PR_SENDER_NAME, senderName_),
                           TextValue(PR_SENDER_EMAIL_ADDRESS, senderEmail_),
                           LongValue(PR_MSG_STATUS, msgStatus_),
                           LongValue(PR_MESSAGE_SIZE, messageSize_),
                           LongValue(PR_CONTENT_LENGTH, contentLength_),
                           LongValue(PR_MESSAGE_FLAGS, messageFlags_),
                           delivery,
                           TimeValue(PR_LAST_MODIFICATION_TIME, lastModificationTime_),
                           TextValue(PR_MESSAGE_CLASS, messageClass_),
                           TextValue(PR_SERVICE_NAME, serviceName_),
                           hasAttach};
    if (FAILED(message->SetProps(sizeof(values) / sizeof(values[0]), values, nullptr))) {
        FatalError(u"SetProps failed.", u"qMsg::SetProperties");
    }
}

void qMsg::SetRecipients(IMessage* message) {
    if (recipientCount_ == 0) return;
    // Sized once, before the loop, because each ADRENTRY keeps a pointer into its row of `values`;
    // growing the vector later would leave those pointers dangling.
    std::vector<std::array<SPropValue, 4>> values(recipientCount_);
    std::vector<ADRENTRY> entries(recipientCount_);
    for (DWORD i = 0; i < recipientCount_; ++i) {
        const qMsgRecipient& recipient = recipients_[i];
        values[i][0] = LongValue(PR_RECIPIENT_TYPE, recipient.type);
        values[i][1] = TextValue(PR_ADDRTYPE, recipient.addrType);
        values[i][2] = TextValue(PR_EMAIL_ADDRESS, recipient.email);
        if (recipient.name && !recipient.name->empty()) {
            values[i][3] = TextValue(PR_DISPLAY_NAME, recipient.name);
        } else {
            // An absent or empty name becomes a PR_NULL placeholder, so each entry can still
            // announce four values.
            values[i][3].ulPropTag = PR_NULL;
        }
        entries[i] = ADRENTRY{0, 4, values[i].data()};
    }
    ADRLIST list{recipientCount_, entries.data()};
    if (FAILED(message->ModifyRecipients(MODRECIP_ADD, &list))) {
        FatalError(u"ModifyRecipients failed.", u"qMsg::SetRecipients");
    }
}

void qMsg::SetMessageBody(IMessage* message) {
    constexpr char16_t kPlace[] = u"qMsg::SetMessageBody";
    // With no bytes to write the stream is not even opened, so a body the message already has
    // stays as it is.
    if (body_.empty()) return;
    ComPtr<IStream> stream = OpenStreamOrFail(message, PR_BODY_W, kPlace);
    WriteExactly(stream.Get(), body_, kPlace);
}

void qMsg::SetAttachments(IMessage* message) {
    constexpr char16_t kPlace[] = u"qMsg::SetAttachments";
    for (DWORD j = 0; j < attachmentCount_; ++j) {
        const qMsgAttachment& attachment = attachments_[j];
        ComPtr<IAttach> attach;
        ULONG number = 0;  // the store's own number is not used
        if (FAILED(message->CreateAttach(nullptr, 0, &number, attach.Put())) || !attach) {
            FatalError(u"CreateAttach failed.", kPlace);
        }
        // These values point into the attachment's file name, which lives in the copy and outlasts
        // the SetProps call.
        SPropValue values[] = {LongValue(PR_ATTACH_NUM, attachment.num),
                               LongValue(PR_ATTACH_SIZE, attachment.size),
                               LongValue(PR_ATTACH_METHOD, attachment.method),
                               TextValue(PR_ATTACH_FILENAME, attachment.fileName)};
        if (FAILED(attach->SetProps(4, values, nullptr))) FatalError(u"SetProps failed.", kPlace);
        ComPtr<IStream> stream = OpenStreamOrFail(attach.Get(), PR_ATTACH_DATA_BIN, kPlace);
        // The smaller of the two lengths is written, since `size` can be changed without touching
        // `data`. A size of 100 with 60 bytes held writes 60; a size of 40 with the same bytes
        // writes 40.
        WriteExactly(stream.Get(), std::span<const BYTE>(attachment.data).first(
                                       std::min<std::size_t>(attachment.size, attachment.data.size())),
                     kPlace);
    }
}

// ---- Setters -------------------------------------------------------------------

void qMsg::SetEntryID(std::span<const BYTE> entryId) { entryId_.assign(entryId.begin(), entryId.end()); }
void qMsg::SetSubjectPrefix(std::u16string_view text) { subjectPrefix_ = Measured(text); }
void qMsg::SetSubject(std::u16string_view text) { subject_ = Measured(text); }
void qMsg::SetSenderName(std::u16string_view text) { senderName_ = Measured(text); }
void qMsg::SetSenderEmail(std::u16string_view text) { senderEmail_ = Measured(text); }
void qMsg::SetMessageClass(std::u16string_view text) { messageClass_ = Measured(text); }
void qMsg::SetServiceName(std::u16string_view text) { serviceName_ = Measured(text); }

// The limit is the capacity, not the current count, because GetRecipients fills a slot before it
// counts it. `place` names the calling setter, so the report shows which field was being set.
qMsgRecipient& qMsg::RecipientAt(DWORD position, std::u16string_view place) {
    if (position >= MAX_RECIPIENT) FatalError(kMaxRecipient, place);
    return recipients_[position];
}

qMsgAttachment& qMsg::AttachmentAt(DWORD position, std::u16string_view place) {
    if (position >= MAX_ATTACHMENT) FatalError(kMaxAttachment, place);
    return attachments_[position];
}

void qMsg::SetRecipientCount(DWORD count) {
    // A count may equal MAX_RECIPIENT, while a position must stay below it. Raising the count
    // makes SetRecipients send the slots it covers, whether or not they were filled.
    if (count > MAX_RECIPIENT) FatalError(kMaxRecipient, u"qMsg::SetRecipientCount");
    recipientCount_ = count;
}

void qMsg::SetRecipientType(DWORD position, DWORD value) {
    RecipientAt(position, u"qMsg::SetRecipientType").type = value;
}

void qMsg::SetRecipientAddrType(DWORD position, std::u16string_view text) {
    RecipientAt(position, u"qMsg::SetRecipientAddrType").addrType = Measured(text);
}

void qMsg::SetRecipientEmail(DWORD position, std::u16string_view text) {
    RecipientAt(position, u"qMsg::SetRecipientEmail").email = Measured(text);
}

void qMsg::SetRecipientName(DWORD position, std::u16string_view text) {
    RecipientAt(position, u"qMsg::SetRecipientName").name = Measured(text);
}

// Taken as raw bytes, so unlike the text fields a body is not cut at a zero.
void qMsg::SetBody(std::span<const BYTE> bytes) { body_.assign(bytes.begin(), bytes.end()); }

void qMsg::SetAttachmentCount(DWORD count) {
    if (count > MAX_ATTACHMENT) FatalError(kMaxAttachment, u"qMsg::SetAttachmentCount");
    attachmentCount_ = count;
}

void qMsg::SetAttachNum(DWORD position, DWORD value) {
    AttachmentAt(position, u"qMsg::SetAttachNum").num = value;
}

// Changes only the number; data already held is not resized. Set it before SetAttachData, which
// uses it as the length to store.
void qMsg::SetAttachSize(DWORD position, DWORD value) {
    AttachmentAt(position, u"qMsg::SetAttachSize").size = value;
}

void qMsg::SetAttachMethod(DWORD position, DWORD value) {
    AttachmentAt(position, u"qMsg::SetAttachMethod").method = value;
}

void qMsg::SetAttachFileName(DWORD position, std::u16string_view text) {
    AttachmentAt(position, u"qMsg::SetAttachFileName").fileName = Measured(text);
}

void qMsg::SetAttachData(DWORD position, std::span<const BYTE> bytes) {
    qMsgAttachment& attachment = AttachmentAt(position, u"qMsg::SetAttachData");
    // The data is made exactly `size` bytes long. With a size of 10, four given bytes are followed
    // by six zeros, and of fifteen only the first ten are kept. A size still at 0 stores nothing.
    attachment.data.assign(attachment.size, 0);
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), attachment.size), attachment.data.begin());
}

// ---- Fields --------------------------------------------------------------------

std::u16string qMsg::BodyText() const {
    // Two bytes make one character, and an odd last byte is dropped: 7 bytes give 3 characters, so
    // the index 2 * i + 1 never passes the end.
    std::u16string text(body_.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The low byte comes first: AC 20 becomes 0x20AC. Joining the bytes by hand makes the
        // result independent of the processor's byte order and of how the buffer is aligned.
        text[i] = static_cast<char16_t>(body_[2 * i] | (body_[2 * i + 1] << 8));
    }
    return text;
}
