/*
 * Turns message properties into summaries. SummaryFromRow decodes both contents-table rows and the
 * properties ReadSummary fetches; it goes by position, so its indexes must follow the order of
 * kSummaryColumns. For an outgoing message FillRecipient then replaces the number, which
 * ReadSummary does itself and callers with a table row must do on their own.
 */
#include "tools/messages/MessageSummary.h"

namespace messages {
namespace {

std::uint64_t TimeValue(const SPropValue& value, ULONG tag) {
    // A missing property comes under another tag and holds no time; 0 stands for unknown.
    if (value.ulPropTag != tag) return 0;
    // Joins the two halves into one comparable number: high 1 and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(value.Value.ft.dwHighDateTime) << 32) | value.Value.ft.dwLowDateTime;
}

}  // namespace

MessageSummary SummaryFromRow(const SPropValue* values, ULONG count) {
    MessageSummary summary;
    // Too few values give a default summary instead of a read past the end.
    if (count < std::size(kSummaryColumns)) return summary;
    summary.entryId = phone::BinaryValue(values[0], PR_ENTRYID);
    summary.text = phone::TextValue(values[1], PR_SUBJECT).value_or(u"");
    summary.number = phone::TextValue(values[2], PR_SENDER_EMAIL_ADDRESS).value_or(u"");
    ULONG flags = values[3].ulPropTag == PR_MESSAGE_FLAGS ? values[3].Value.ul : 0;
    summary.read = (flags & MSGFLAG_READ) != 0;
    summary.outgoing = (flags & MSGFLAG_FROMME) != 0;
    summary.multimedia = phone::TextValue(values[4], PR_MESSAGE_CLASS).value_or(u"") == u"IPM.MMS";
    summary.time = TimeValue(values[5], PR_MESSAGE_DELIVERY_TIME);
    if (summary.time == 0) summary.time = TimeValue(values[6], PR_LAST_MODIFICATION_TIME);
    return summary;
}

void FillRecipient(IMessage* message, MessageSummary& summary) {
    ComPtr<IMAPITable> recipients;
    if (FAILED(message->GetRecipientTable(0, recipients.Put()))) return;
    static const ULONG kColumns[] = {PR_EMAIL_ADDRESS};
    SPropTagArray columns{1, kColumns};
    SRowSet* raw = nullptr;
    // Only one row is asked for, so of several recipients the first gives the number. After a
    // failure, or with no recipients, the earlier number stays.
    if (FAILED(recipients->SetColumns(&columns, 0)) || FAILED(recipients->QueryRows(1, 0, &raw))) return;
    RowSet rows(raw);
    if (rows->cRows > 0) summary.number = phone::TextValue(rows->aRow[0].lpProps[0], PR_EMAIL_ADDRESS).value_or(u"");
}

std::optional<MessageSummary> ReadSummary(IMAPISession* session, const EntryId& entryId) {
    ComPtr<IMessage> message = phone::OpenMessage(session, entryId);
    if (!message) return std::nullopt;
    SPropTagArray columns{static_cast<ULONG>(std::size(kSummaryColumns)), kSummaryColumns};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    if (FAILED(message->GetProps(&columns, MAPI_UNICODE, &count, &raw))) return std::nullopt;
    MapiBuffer<SPropValue> values(raw);
    MessageSummary summary = SummaryFromRow(values.get(), count);
    // The summary carries the very id the caller asked with, whatever the property held.
    summary.entryId = entryId;
    if (summary.outgoing) FillRecipient(message.Get(), summary);
    return summary;
}

std::u16string FirstLine(const std::u16string& text) {
    // Either character ends the line: "Hi\r\nthere" gives "Hi", and a text that starts with a
    // break gives an empty line.
    std::size_t end = text.find_first_of(u"\r\n");
    return end == std::u16string::npos ? text : text.substr(0, end);
}

}  // namespace messages
