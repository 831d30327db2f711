// What became of the message of a reply that an engine had made when it
// ended: the engine records a reply's message (its entry id) with the claim
// on the reply before it fills and submits it, and the next engine looks
// here whether that message left, so a reply is neither lost nor sent twice.
#pragma once

#include <span>

#include "platform/messaging/MapiSession.h"

enum class MadeReply {
    Submitted,    // submitted or sent already: the reply is done
    Unsubmitted,  // made, perhaps half filled, never submitted
    Gone,         // no longer in any store (sent and deleted, or deleted by the user)
};

// Looks at the message `id` through `session`. A message that cannot be
// looked at for another reason than being gone ends the program through
// FatalError at `place` ("OpenEntry failed.", "GetProps failed.").
MadeReply LookAtMadeReply(IMAPISession* session, std::span<const BYTE> id, std::u16string_view place);

// Deletes the messages of `outbox` that were made and never filled (no text,
// no flags): what an engine leaves when it ends after making a reply's
// message and before recording it with the claim. A program that is filling
// a message it has just made at that very moment loses it (its next call
// fails and reports); that needs an engine that ended there and a send of
// another program within the same instant. FatalError at `place`
// ("GetContentsTable failed.", "QueryRows failed.", "DeleteMessages
// failed.").
void DeleteUnfilledMessages(IMAPIFolder* outbox, std::u16string_view place);

// Deletes the unsubmitted message `id` from its folder. FatalError at
// `place` ("OpenEntry failed.", "GetProps failed.", "DeleteMessages
// failed.").
void DeleteMadeReply(IMAPISession* session, std::span<const BYTE> id, std::u16string_view place);
