// What the buttons of a new-message bubble do, as the phone's shell carries
// them out for the bubble's owner: Reply opens the messaging application's
// compose to the sender, Call hands the sender's number to the desktop's
// telephone handler, Delete moves the message into its store's Deleted
// Items. Each reports whether it did its work, so that a button that could
// not act is never answered as done.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/messaging/MapiSession.h"
#include "platform/messaging/SenderAddress.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// The messaging application, which `--compose NUMBER` opens at a new
// message to NUMBER.
inline constexpr char16_t kMessagingApplication[] = u"\\Windows\\tmail.exe";

// The sender's address (PR_SENDER_EMAIL_ADDRESS) of the message, or nothing
// when the message is gone or has none.
std::optional<std::u16string> MessageSender(IMAPISession* session, std::span<const BYTE> entryId);

// Starts the messaging application with "--compose NUMBER" (ShellExecuteEx).
bool ComposeTo(std::u16string_view number);

// Whether a Call button can act: the desktop has a handler for tel: links.
bool CallsCanBeMade();

// Hands "tel:NUMBER" to the desktop's handler (OpenOnDesktop).
bool CallNumber(std::u16string_view number);

// Moves the message into Deleted Items of the store that holds it (keeping
// its entry id). True when it lies there afterwards (also when it did
// before); false when it is gone, its store has no Deleted Items or the
// move failed.
bool MoveToDeletedItems(IMAPISession* session, std::span<const BYTE> entryId);

}  // namespace platform

#pragma GCC visibility pop
