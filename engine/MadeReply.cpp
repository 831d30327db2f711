/*
 * Finds out what became of a reply message made earlier and removes messages that were never sent.
 * LookAtMadeReply and DeleteMadeReply start from an entry id and share OpenEntry and
 * ReadFlagsAndParent; DeleteUnfilledMessages has no id and searches the outbox instead. A message
 * that cannot be found is an ordinary result for the first two, while other failures end the
 * engine through FatalError, reported at the caller's `place`.
 */
#include "engine/MadeReply.h"

#include <vector>

#include "foundation/FatalError.h"
#include "platform/messaging/MapiMessage.h"
#include "platform/messaging/MapiFolder.h"
#include "platform/messaging/MapiTable.h"

namespace {

// Hands back the result code beside the object, because callers must tell MAPI_E_NOT_FOUND from
// other failures.
ComPtr<IUnknown> OpenEntry(IMAPISession* session, std::span<const BYTE> id, ULONG flags, ULONG* type,
                           HRESULT* result) {
    ComPtr<IUnknown> opened;
    *result = session->OpenEntry(static_cast<ULONG>(id.size()), id.data(), nullptr, flags, type, opened.Put());
    return opened;
}

// The message's flags and folder; FatalError when they cannot be read.
void ReadFlagsAndParent(IMessage* message, ULONG* flags, std::vector<BYTE>* parent, std::u16string_view place) {
    // GetProps returns the values in this order. A property the message lacks keeps its place
    // under an error tag, so the count is still 2 and each tag is checked before its value is
    // used.
    const ULONG tags[] = {PR_MESSAGE_FLAGS, PR_PARENT_ENTRYID};
    SPropTagArray columns{2, tags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(message->GetProps(&columns, 0, &count, &raw)) || count != 2) {
        MAPIFreeBuffer(raw);
        FatalError(u"GetProps failed.", place);
    }
    MapiBuffer<SPropValue> values(raw);
    *flags = values[0].ulPropTag == PR_MESSAGE_FLAGS ? values[0].Value.ul : 0;
    if (values[1].ulPropTag == PR_PARENT_ENTRYID && values[1].Value.bin.lpb != nullptr) {
        // Copied, because the buffer behind `lpb` is freed when `values` goes out of scope.
        parent->assign(values[1].Value.bin.lpb, values[1].Value.bin.lpb + values[1].Value.bin.cb);
    }
}

}  // namespace

MadeReply LookAtMadeReply(IMAPISession* session, std::span<const BYTE> id, std::u16string_view place) {
    ULONG type = 0;
    HRESULT result = S_OK;
    ComPtr<IUnknown> opened = OpenEntry(session, id, 0, &type, &result);
    if (result == MAPI_E_NOT_FOUND) return MadeReply::Gone;
    ComPtr<IMessage> message = SUCCEEDED(result) && opened ? opened.As<IMessage>() : ComPtr<IMessage>();
    if (!message) FatalError(u"OpenEntry failed.", place);
    ULONG flags = 0;
    std::vector<BYTE> parent;
    ReadFlagsAndParent(message.Get(), &flags, &parent, place);
    // A message the transport has sent is no longer unsent, and keeps
    // "from me"; a message killed before it was filled has neither flag.
    bool sent = (flags & MSGFLAG_FROMME) != 0 && (flags & MSGFLAG_UNSENT) == 0;
    // "From me" with "unsent" gives Unsubmitted, "from me" alone gives Submitted, no flags at all
    // gives Unsubmitted; the submit flag gives Submitted whatever the others say.
    return (flags & MSGFLAG_SUBMIT) != 0 || sent ? MadeReply::Submitted : MadeReply::Unsubmitted;
}

void DeleteMadeReply(IMAPISession* session, std::span<const BYTE> id, std::u16string_view place) {
    ULONG type = 0;
    HRESULT result = S_OK;
    ComPtr<IUnknown> opened = OpenEntry(session, id, 0, &type, &result);
    if (result == MAPI_E_NOT_FOUND) return;
    ComPtr<IMessage> message = SUCCEEDED(result) && opened ? opened.As<IMessage>() : ComPtr<IMessage>();
    if (!message) FatalError(u"OpenEntry failed.", place);
    ULONG flags = 0;
    std::vector<BYTE> parent;
    ReadFlagsAndParent(message.Get(), &flags, &parent, place);
    // Releases the message before its folder deletes it, so that this function no longer holds it
    // open.
    message.Reset();
    // A message is deleted through its folder, which has to be opened for writing; the message
    // itself was opened with no flags, just to learn its parent.
    ComPtr<IUnknown> folderObject = OpenEntry(session, parent, MAPI_MODIFY, &type, &result);
    ComPtr<IMAPIFolder> folder =
        SUCCEEDED(result) && folderObject ? folderObject.As<IMAPIFolder>() : ComPtr<IMAPIFolder>();
    if (!folder) FatalError(u"OpenEntry failed.", place);
    SBinary entry{static_cast<ULONG>(id.size()), const_cast<BYTE*>(id.data())};
    ENTRYLIST list{1, &entry};
    if (FAILED(folder->DeleteMessages(&list, 0, nullptr, 0))) FatalError(u"DeleteMessages failed.", place);
}

// Takes a message without a subject and with flags 0 as unfilled. One without a subject but marked
// unsent has a flag set and is kept.
void DeleteUnfilledMessages(IMAPIFolder* outbox, std::u16string_view place) {
    ComPtr<IMAPITable> table;
    if (FAILED(outbox->GetContentsTable(0, table.Put()))) FatalError(u"GetContentsTable failed.", place);
    // The column order fixes the indexes used below: props[0] is the id, props[1] the subject,
    // props[2] the flags.
    static const ULONG kColumns[] = {PR_ENTRYID, PR_SUBJECT, PR_MESSAGE_FLAGS};
    SPropTagArray columns{3, kColumns};
    SRowSet* raw = nullptr;
    if (FAILED(table->SetColumns(&columns, 0)) || FAILED(table->QueryRows(1 << 30, 0, &raw))) {
        FreeProws(raw);
        FatalError(u"QueryRows failed.", place);
    }
    std::vector<std::vector<BYTE>> unfilled;
    for (ULONG i = 0; i < raw->cRows; ++i) {
        const SPropValue* props = raw->aRow[i].lpProps;
        // A row without a subject carries an error tag in this column, so the tag alone answers
        // the question.
        bool hasText = props[1].ulPropTag == PR_SUBJECT;
        ULONG flags = props[2].ulPropTag == PR_MESSAGE_FLAGS ? props[2].Value.ul : 0;
        if (hasText || flags != 0 || props[0].ulPropTag != PR_ENTRYID || props[0].Value.bin.lpb == nullptr) continue;
        // The ids are copied out so that the rows can be freed and the table walk is over before
        // the first delete changes the folder.
        unfilled.emplace_back(props[0].Value.bin.lpb, props[0].Value.bin.lpb + props[0].Value.bin.cb);
    }
    FreeProws(raw);
    for (std::vector<BYTE>& id : unfilled) {
        SBinary entry{static_cast<ULONG>(id.size()), id.data()};
        ENTRYLIST list{1, &entry};
        if (FAILED(outbox->DeleteMessages(&list, 0, nullptr, 0))) FatalError(u"DeleteMessages failed.", place);
    }
}
