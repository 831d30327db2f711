// qMsg: the in-memory copy of one message, with its place (session, folder
// path, entry id), the fourteen properties the system keeps, up to
// MAX_RECIPIENT recipients, the body and up to MAX_ATTACHMENT attachments with
// their data.
//
// GetMAPI reads a store message into the copy; SetMAPI writes the copy into a
// store message (adding its recipients and attachments to those already
// there); CreateMessage makes a new, empty message in the copy's folder path
// for SetMAPI to fill. Backup, restore, export, the moves, the rule client
// and the engine all work on this one record.
//
// A text field is either absent or a text (possibly empty); the copy owns
// every buffer and never owns the session. Every failing store call ends the
// program through FatalError with the call's text and the operation as its
// place ("OpenEntry failed." at "qMsg::GetMAPI", ...); a failing
// GetRecipientTable or IStream::Stat, the end of a table and a property the
// message lacks are no failures.
//
// Used by one thread; no lock.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messaging/MapiSession.h"

inline constexpr DWORD MAX_RECIPIENT = 15;
inline constexpr DWORD MAX_ATTACHMENT = 15;

using OptionalText = std::optional<std::u16string>;

struct qMsgRecipient {
    DWORD type = 0;             // PR_RECIPIENT_TYPE
    OptionalText addrType;      // PR_ADDRTYPE
    OptionalText email;         // PR_EMAIL_ADDRESS
    OptionalText name;          // PR_DISPLAY_NAME
};

struct qMsgAttachment {
    DWORD num = 0;              // PR_ATTACH_NUM
    DWORD size = 0;             // PR_ATTACH_SIZE: the number of data bytes
    DWORD method = 0;           // PR_ATTACH_METHOD
    OptionalText fileName;      // PR_ATTACH_FILENAME
    std::vector<BYTE> data;     // PR_ATTACH_DATA_BIN: `size` bytes
};

class qMsg {
public:
    // A copy with every field empty, `session` (not owned) and a copy of
    // `entryId` (none when empty).
    explicit qMsg(IMAPISession* session, std::span<const BYTE> entryId = {});
    qMsg(const qMsg&) = delete;
    qMsg& operator=(const qMsg&) = delete;

    // Empties every field except the session; the copy can be filled again.
    void Free();
    // Empties every field (kept for the construction; the same as Free).
    void Reset();

    void SetFolderPath(std::u16string_view path);

    // ---- Store operations (the copy's session) ----

    // Opens the message by entry id (OpenEntry must give a MAPI_MESSAGE, else
    // "OpenEntry failed." at "qMsg::GetMAPI") and reads properties,
    // recipients, body and attachments, adding recipients and attachments at
    // the current counts (so use a fresh or freed copy).
    void GetMAPI();
    // GetMAPI for a message that another program may have deleted since its
    // entry id was read (a walk over a folder's table): when OpenEntry says
    // the entry does not exist (MAPI_E_NOT_FOUND), returns false and reads
    // nothing; otherwise as GetMAPI, and true.
    bool GetMAPIUnlessGone();
    // Opens the message by entry id ("OpenEntry failed." at "qMsg::SetMAPI")
    // and writes properties, recipients, body and attachments into it, in
    // one write batch (platform/messaging/MapiWriteBatch.h): other programs see them
    // all at once, or nothing of them when a failure ends the program midway.
    // A failing commit is "Commit failed." at "qMsg::SetMAPI".
    void SetMAPI();
    // Creates a new, empty message in the folder of the folder path (through
    // ProgramStore().OpenFolder, creating folder and store when missing) and
    // takes its entry id. "CreateMessage failed." or "GetProps failed." at
    // "qMsg::CreateMessage".
    void CreateMessage();
    // CreateMessage, then SetMAPI, in one write batch: other programs never
    // see the new message empty, and a failure that ends the program midway
    // leaves no message behind. Fails as the two do; a failing commit is
    // "Commit failed." at "qMsg::SetMAPI".
    void CreateWithMAPI();

    // The readers and writers that GetMAPI and SetMAPI call, in this order,
    // on the open message. Places: "qMsg::GetProperties", ... as named.
    void GetProperties(IMessage* message);
    void GetRecipients(IMessage* message);
    void GetMessageBody(IMessage* message);
    void GetAttachments(IMessage* message);
    void SetProperties(IMessage* message);
    void SetRecipients(IMessage* message);
    void SetMessageBody(IMessage* message);
    void SetAttachments(IMessage* message);

    // ---- Setters ----
    // Text setters store the text up to its first zero character. Indexed
    // setters take the position first; a position at or beyond
    // MAX_RECIPIENT / MAX_ATTACHMENT ends the program with
    // "MAX_RECIPIENT exeed." / "MAX_ATTACHMENT exeed." at the setter's name,
    // and so do counts above those capacities.

    // The entry id: a copy of `entryId`, or none when it is empty.
    void SetEntryID(std::span<const BYTE> entryId);
    void SetSubjectPrefix(std::u16string_view text);
    void SetSubject(std::u16string_view text);
    void SetSenderName(std::u16string_view text);
    void SetSenderEmail(std::u16string_view text);
    void SetMsgStatus(DWORD value) { msgStatus_ = value; }
    void SetMessageSize(DWORD value) { messageSize_ = value; }
    void SetContentLength(DWORD value) { contentLength_ = value; }
    void SetMessageFlags(DWORD value) { messageFlags_ = value; }
    void SetDeliveryTime(const FILETIME& time) { deliveryTime_ = time; }
    void SetLastModificationTime(const FILETIME& time) { lastModificationTime_ = time; }
    void SetMessageClass(std::u16string_view text);
    void SetServiceName(std::u16string_view text);
    void SetHasAttach(WORD value) { hasAttach_ = value; }
    void SetRecipientCount(DWORD count);
    void SetRecipientType(DWORD position, DWORD value);
    void SetRecipientAddrType(DWORD position, std::u16string_view text);
    void SetRecipientEmail(DWORD position, std::u16string_view text);
    void SetRecipientName(DWORD position, std::u16string_view text);
    // The body: the bytes of the PR_BODY_W stream (UTF-16LE, no terminator).
    void SetBody(std::span<const BYTE> bytes);
    void SetAttachmentCount(DWORD count);
    void SetAttachNum(DWORD position, DWORD value);
    void SetAttachSize(DWORD position, DWORD value);
    void SetAttachMethod(DWORD position, DWORD value);
    void SetAttachFileName(DWORD position, std::u16string_view text);
    // The attachment's data: as many bytes as its size field says (so set
    // the size first), taken from `bytes`; bytes missing in `bytes` are zeros.
    void SetAttachData(DWORD position, std::span<const BYTE> bytes);

    // ---- Fields ----

    IMAPISession* Session() const { return session_; }
    const std::u16string& FolderPath() const { return folderPath_; }
    // The entry id bytes (empty when there is none).
    std::span<const BYTE> EntryID() const { return entryId_; }
    DWORD EntryIDLength() const { return static_cast<DWORD>(entryId_.size()); }
    const OptionalText& SubjectPrefix() const { return subjectPrefix_; }
    const OptionalText& Subject() const { return subject_; }
    const OptionalText& SenderName() const { return senderName_; }
    const OptionalText& SenderEmail() const { return senderEmail_; }
    DWORD MsgStatus() const { return msgStatus_; }
    DWORD MessageSize() const { return messageSize_; }
    DWORD ContentLength() const { return contentLength_; }
    DWORD MessageFlags() const { return messageFlags_; }
    const FILETIME& DeliveryTime() const { return deliveryTime_; }
    const FILETIME& LastModificationTime() const { return lastModificationTime_; }
    const OptionalText& MessageClass() const { return messageClass_; }
    const OptionalText& ServiceName() const { return serviceName_; }
    WORD HasAttach() const { return hasAttach_; }
    DWORD RecipientCount() const { return recipientCount_; }
    const qMsgRecipient& Recipient(DWORD position) const { return recipients_.at(position); }
    // The body bytes (the PR_BODY_W stream: UTF-16LE without terminator).
    std::span<const BYTE> Body() const { return body_; }
    DWORD BodyLength() const { return static_cast<DWORD>(body_.size()); }
    // The body as UTF-16 text, every code unit (zeros included).
    std::u16string BodyText() const;
    DWORD AttachmentCount() const { return attachmentCount_; }
    const qMsgAttachment& Attachment(DWORD position) const { return attachments_.at(position); }

private:
    IMessage* OpenMessage(std::u16string_view place);
    // GetMAPI's reading of the open message.
    void Read(IMessage* message);
    qMsgRecipient& RecipientAt(DWORD position, std::u16string_view place);
    qMsgAttachment& AttachmentAt(DWORD position, std::u16string_view place);
    void ReadAttachmentData(IMessage* message, qMsgAttachment& attachment);

    IMAPISession* session_ = nullptr;
    std::u16string folderPath_;
    std::vector<BYTE> entryId_;
    OptionalText subjectPrefix_;
    OptionalText subject_;
    OptionalText senderName_;
    OptionalText senderEmail_;
    DWORD msgStatus_ = 0;
    DWORD messageSize_ = 0;
    DWORD contentLength_ = 0;
    DWORD messageFlags_ = 0;
    FILETIME deliveryTime_;
    FILETIME lastModificationTime_;
    OptionalText messageClass_;
    OptionalText serviceName_;
    WORD hasAttach_ = 0;
    DWORD recipientCount_ = 0;
    std::array<qMsgRecipient, MAX_RECIPIENT> recipients_;
    std::vector<BYTE> body_;
    DWORD attachmentCount_ = 0;
    std::array<qMsgAttachment, MAX_ATTACHMENT> attachments_;
};
