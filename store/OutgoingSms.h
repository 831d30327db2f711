// Sending a new text message: one message in a store's Outbox with the five
// properties of an outgoing SMS (the text as subject, an empty sender, the
// SMS status, unsent and from me, the class "IPM.SMStext") and one "SMS"
// recipient, submitted. Used by the rule client's replies and forwards and by
// the engine's replies that leave after a delay.
#pragma once

#include <string_view>

#include "platform/messaging/MapiStore.h"

// Creates, fills and submits the message. Every failure ends the program
// through FatalError at `place`: "GetProps failed.", "OpenEntry failed.",
// "CreateMessage failed.", "SetProps failed.", "ModifyRecipients failed.",
// "SubmitMessage failed.".
void SubmitTextMessage(IMsgStore* store, std::u16string_view number, std::u16string_view text,
                       std::u16string_view place);
