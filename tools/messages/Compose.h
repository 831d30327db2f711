// Writing a text message: a new one, a reply to a message's sender, or a
// message's text forwarded; kept in Drafts while it is written, so that
// closing the window loses nothing, and sent the way every program of the
// phone sends (phone::SendTextMessage, the path of `quillphone send`).
#pragma once

#include <optional>
#include <string>

#include "tools/messages/MessageActions.h"
#include "tools/phone/MessagingApp.h"

namespace messages {

struct Draft {
    std::u16string to;
    std::u16string text;
    EntryId savedId;  // the draft's message in Drafts, empty while unsaved

    bool Empty() const { return to.empty() && text.empty(); }
};

// A reply goes to the message's sender (for one of ours: its recipient).
Draft ReplyTo(const MessageDetail& message);
// A forward carries the message's text to a recipient still to be chosen.
Draft ForwardOf(const MessageDetail& message);

// Writes the draft into the SMS store's Drafts, in place of its earlier
// saved state, and sets its savedId. An empty draft is not kept: its earlier
// state is removed and savedId cleared. False when it cannot be written.
bool SaveDraft(phone::PhoneSession& session, Draft& draft);

// The draft that message `entryId` of Drafts holds; nothing when it is gone.
std::optional<Draft> OpenDraft(IMAPISession* session, const EntryId& entryId);

// Why a draft cannot be sent, or "" when it can: the texts the compose
// window shows.
std::u16string SendProblem(const Draft& draft);

// Sends the draft and removes its saved state from Drafts. An empty
// entryId in the result: nothing was sent (the reason is on stderr).
phone::Submission SendDraft(phone::PhoneSession& session, Draft& draft);

}  // namespace messages
