// IMessage: one message of a folder: its properties (IMAPIProp), its
// recipients and its attachments.
//
// Every change is committed when it is made; there is no SaveChanges. Each
// change is reported to advise sinks as a "modified" event of the message:
// SetProps and DeleteProps with the tags changed, ModifyRecipients with
// PR_MESSAGE_RECIPIENTS, attachment changes with PR_MESSAGE_ATTACHMENTS, a
// body written through OpenProperty(PR_BODY_W) with PR_BODY_W.
// PR_ENTRYID, PR_PARENT_ENTRYID and PR_OBJECT_TYPE are computed.
// A message opened through IMAPISession::OpenEntry reads its properties at
// the open and answers GetProps and OpenProperty from them until its first
// change; changes that other objects make meanwhile show when it is opened
// again.
// Failure injection names: "IMessage::<method>" ("IMessage::GetProps",
// "IMessage::OpenProperty", "IMessage::GetRecipientTable",
// "IMessage::ModifyRecipients", "IMessage::GetAttachmentTable",
// "IMessage::OpenAttach", "IMessage::CreateAttach", ...).
#pragma once

#include "platform/messaging/MapiAttach.h"
#include "platform/messaging/MapiProp.h"
#include "platform/messaging/MapiTable.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

class IMessage : public IMAPIProp {
public:
    static constexpr IID kIid = {0x9E1D0007, 0x4D51, 0x4C6D,
                                 {0x8A, 0x10, 0x51, 0x4D, 0x41, 0x50, 0x49, 0x07}};

    // The attachments: one row per attachment, default columns PR_ATTACH_NUM,
    // PR_ATTACH_SIZE, PR_ATTACH_METHOD, PR_ATTACH_FILENAME. Owned by the caller.
    virtual HRESULT GetAttachmentTable(ULONG flags, IMAPITable** table) = 0;
    // Opens the attachment with number `number`; MAPI_E_NOT_FOUND when there is none.
    virtual HRESULT OpenAttach(ULONG number, const IID* iid, ULONG flags, IAttach** attach) = 0;
    // Adds an empty attachment; *number (may be null) gets its number, the
    // next free one from 0 on.
    virtual HRESULT CreateAttach(const IID* iid, ULONG flags, ULONG* number, IAttach** attach) = 0;
    // Removes the attachment with number `number`.
    virtual HRESULT DeleteAttach(ULONG number, ULONG_PTR uiParam, void* progress, ULONG flags) = 0;
    // The recipients: one row per recipient, in the order they were added,
    // with PR_ROWID first and then every property the recipient has, in tag
    // order. Owned by the caller.
    virtual HRESULT GetRecipientTable(ULONG flags, IMAPITable** table) = 0;
    // MODRECIP_ADD appends each entry as a new recipient with its values
    // (PT_NULL values and tags 0 are skipped); MODRECIP_REMOVE removes the
    // recipients whose PR_ROWID an entry names; flags 0 replace every
    // recipient with the list.
    virtual HRESULT ModifyRecipients(ULONG flags, const ADRLIST* recipients) = 0;
    // Marks the message for sending: MSGFLAG_SUBMIT is set in its
    // PR_MESSAGE_FLAGS. The phone's transport sends marked messages.
    virtual HRESULT SubmitMessage(ULONG flags) = 0;
};

#pragma GCC visibility pop
