// What the message list, a conversation and a search show of one message,
// and how it is read from the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/phone/PhoneStore.h"

namespace messages {

using phone::EntryId;

struct MessageSummary {
    EntryId entryId;
    std::u16string text;    // the message's text (a text message keeps it as its subject)
    std::u16string number;  // the sender, or for a message of ours its first recipient
    bool outgoing = false;  // written on this phone (MSGFLAG_FROMME)
    bool read = false;
    bool multimedia = false;   // message class IPM.MMS
    std::uint64_t time = 0;    // delivery time (file-time ticks), else last change; 0 unknown
};

// The columns a contents table gives for summaries, in the order
// SummaryFromRow reads them.
inline constexpr ULONG kSummaryColumns[] = {PR_ENTRYID,       PR_SUBJECT,       PR_SENDER_EMAIL_ADDRESS,
                                            PR_MESSAGE_FLAGS, PR_MESSAGE_CLASS, PR_MESSAGE_DELIVERY_TIME,
                                            PR_LAST_MODIFICATION_TIME};

// A summary from a row of those columns. The number of an outgoing message
// is not among them: FillRecipient adds it.
MessageSummary SummaryFromRow(const SPropValue* values, ULONG count);

// Reads the summary of the message `entryId`, recipient included; nothing
// when the message cannot be opened (it is gone).
std::optional<MessageSummary> ReadSummary(IMAPISession* session, const EntryId& entryId);

// Sets the number of an outgoing summary from its message's first recipient.
void FillRecipient(IMessage* message, MessageSummary& summary);

// The first line of a text, for a list row.
std::u16string FirstLine(const std::u16string& text);

}  // namespace messages
