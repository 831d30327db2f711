// What happens to one incoming text message inside the SMS transport's call
// of the rule client: the message is read, the engine says which rules of the
// current profile it matches, their actions are carried out in rule order,
// and the result says whether the rule client took the message over.
#pragma once

#include <span>

#include "platform/messaging/MapiStore.h"

struct IncomingResult {
    // The message was blacklisted, stored at once, hidden or toned: the
    // transport must no longer present the delivered message (the rule
    // client has put a copy where it belongs).
    bool takenOver = false;
};

// Runs the rules on the message `messageId` that was delivered to the folder
// `folderId` of `store`: opens its own session, asks the engine (starting it
// when it is missing) and carries out every matching rule's action. Failures
// end the process through FatalError with the failing operation's text and
// place.
IncomingResult ProcessIncomingMessage(IMsgStore* store, std::span<const BYTE> messageId,
                                      std::span<const BYTE> folderId);
