// Sending a new text message: one message in a store's Outbox with the five
// properties of an outgoing SMS (the text as subject, an empty sender, the
// SMS status, unsent and from me, the class "IPM.SMStext") and one "SMS"
// recipient, submitted. Used by the rule client's replies and forwards and by
// the engine's replies that leave after a delay.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "platform/messaging/MapiStore.h"

// Creates, fills and submits the message. `created`, when given, is told the
// new message's entry id as soon as the message exists, before it is filled
// and submitted, so that a caller who may end half-way can find it again.
// Every failure ends the program through FatalError at `place`: "GetProps
// failed.", "OpenEntry failed.", "CreateMessage failed.", "SetProps failed.",
// "ModifyRecipients failed.", "SubmitMessage failed.".
void SubmitTextMessage(IMsgStore* store, std::u16string_view number, std::u16string_view text,
                       std::u16string_view place,
                       const std::function<void(std::span<const BYTE> entryId)>& created = {});
