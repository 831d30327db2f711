/*
 * Reads messages back out of a MAPI store into plain records and prints them, so that tests can
 * compare what was stored with what they expect. MessagesIn walks a folder's contents table, opens
 * the message behind each row and copies its properties, recipients and attachments into one
 * StoredSms; KindFolderMessages runs it over four SMS folders and joins the results. Failures are
 * not reported: a message that cannot be opened or read is left out, and a property that did not
 * come back becomes an empty or zero field.
 */
#include "interchange/tests/StoreView.h"

#include <algorithm>

#include "interchange/InterchangeText.h"
#include "interchange/MessageImport.h"
#include "platform/base/FileTime.h"
#include "platform/base/Utf.h"
#include "store/TableRows.h"
#include "store/xStore.h"

namespace interchangetest {
namespace {

// MAPI marks a property it could not return by changing the type part of its tag and putting an
// error code in the union. Comparing the whole tag keeps that code from being read as a string
// pointer.
std::u16string Text(const SPropValue& value, ULONG tag) {
    return value.ulPropTag == tag && value.Value.lpszW != nullptr ? std::u16string(value.Value.lpszW) : u"";
}

// The same tag check guards the FILETIME; a missing time becomes 0.
std::int64_t Time(const SPropValue& value, ULONG tag) {
    return value.ulPropTag == tag ? interchange::TicksToMilliseconds(platform::FileTimeToTicks(value.Value.ft)) : 0;
}

}  // namespace

// Attachments print only the size of their data, so two records that differ just in attachment
// bytes print alike although operator== tells them apart.
std::ostream& operator<<(std::ostream& out, const StoredSms& sms) {
    out << "{" << platform::ToUtf8(sms.folder) << " from " << platform::ToUtf8(sms.sender) << " to";
    for (const std::u16string& r : sms.recipients) out << " " << platform::ToUtf8(r);
    out << " \"" << platform::ToUtf8(sms.text) << "\" at " << sms.time << " sent " << sms.sentTime << " flags "
        << sms.flags << " " << platform::ToUtf8(sms.messageClass) << " attachments";
    for (const StoredAttachment& a : sms.attachments) {
        out << " " << platform::ToUtf8(a.name) << ":" << platform::ToUtf8(a.contentType) << ":" << a.data.size();
    }
    return out << "}";
}

std::vector<StoredSms> MessagesIn(IMAPISession* session, std::u16string_view path) {
    std::vector<StoredSms> messages;
    xStore store;
    ComPtr<IMAPIFolder> folder = ComPtr<IMAPIFolder>::Adopt(store.OpenFolder(session, path));
    ComPtr<IMAPITable> contents;
    if (FAILED(folder->GetContentsTable(0, contents.Put()))) return messages;
    while (RowSet row = NextRow(contents.Get())) {
        // No SetColumns call precedes this, so it relies on the table's default columns starting
        // with the entry id.
        const SBinary& id = row->aRow[0].lpProps[0].Value.bin;
        ULONG type = 0;
        ComPtr<IUnknown> object;
        if (FAILED(session->OpenEntry(id.cb, id.lpb, nullptr, 0, &type, object.Put()))) continue;
        ComPtr<IMessage> message = object.As<IMessage>();
        // The order here fixes the indexes p[0] to p[5] below, so a new tag belongs at the end,
        // with the count in SPropTagArray raised to match.
        const ULONG tags[] = {PR_SUBJECT, PR_SENDER_EMAIL_ADDRESS, PR_MESSAGE_DELIVERY_TIME,
                              interchange::PR_CLIENT_SUBMIT_TIME, PR_MESSAGE_FLAGS, PR_MESSAGE_CLASS};
        SPropTagArray array{6, tags};
        ULONG count = 0;
        SPropValue* raw = nullptr;
        // A message that lacks some of these properties still succeeds here, with a warning code,
        // and the tag checks below sort out the gaps.
        if (FAILED(message->GetProps(&array, MAPI_UNICODE, &count, &raw))) continue;
        MapiBuffer<SPropValue> p(raw);
        StoredSms sms;
        sms.folder = std::u16string(path);
        sms.text = Text(p[0], PR_SUBJECT);
        sms.sender = Text(p[1], PR_SENDER_EMAIL_ADDRESS);
        sms.time = Time(p[2], PR_MESSAGE_DELIVERY_TIME);
        sms.sentTime = Time(p[3], interchange::PR_CLIENT_SUBMIT_TIME);
        sms.flags = p[4].ulPropTag == PR_MESSAGE_FLAGS ? p[4].Value.ul : 0;
        sms.messageClass = Text(p[5], PR_MESSAGE_CLASS);
        ComPtr<IMAPITable> recipients;
        if (SUCCEEDED(message->GetRecipientTable(0, recipients.Put()))) {
            const ULONG columns[] = {PR_EMAIL_ADDRESS};
            SPropTagArray columnArray{1, columns};
            recipients->SetColumns(&columnArray, 0);
            while (RowSet r = NextRow(recipients.Get())) sms.recipients.push_back(Text(r->aRow[0].lpProps[0], PR_EMAIL_ADDRESS));
        }
        ComPtr<IMAPITable> attachments;
        if (SUCCEEDED(message->GetAttachmentTable(0, attachments.Put()))) {
            // Column order again decides the lpProps indexes: 0 is the number OpenAttach needs, 1
            // the name, 2 the content type.
            const ULONG columns[] = {PR_ATTACH_NUM, PR_ATTACH_FILENAME, interchange::PR_ATTACH_MIME_TAG};
            SPropTagArray columnArray{3, columns};
            attachments->SetColumns(&columnArray, 0);
            while (RowSet a = NextRow(attachments.Get())) {
                StoredAttachment attachment;
                attachment.name = Text(a->aRow[0].lpProps[1], PR_ATTACH_FILENAME);
                attachment.contentType = Text(a->aRow[0].lpProps[2], interchange::PR_ATTACH_MIME_TAG);
                ComPtr<IAttach> attach;
                if (SUCCEEDED(message->OpenAttach(a->aRow[0].lpProps[0].Value.ul, nullptr, 0, attach.Put()))) {
                    ComPtr<IStream> stream;
                    if (SUCCEEDED(attach->OpenProperty(PR_ATTACH_DATA_BIN, nullptr, 0, 0, stream.Put()))) {
                        unsigned char buffer[4096];
                        ULONG read = 0;
                        // The end of the stream is a successful read of zero bytes, so both
                        // conditions are needed to stop.
                        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) {
                            attachment.data.insert(attachment.data.end(), buffer, buffer + read);
                        }
                    }
                }
                // Added even when its data could not be opened, so the attachment count still
                // matches the table.
                sms.attachments.push_back(std::move(attachment));
            }
        }
        messages.push_back(std::move(sms));
    }
    return messages;
}

std::vector<StoredSms> KindFolderMessages(IMAPISession* session) {
    std::vector<StoredSms> all;
    for (const char16_t* path : {u"SMS/Inbox", u"SMS/Sent Items", u"SMS/Drafts", u"SMS/Outbox"}) {
        std::vector<StoredSms> some = MessagesIn(session, path);
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

}  // namespace interchangetest
