// The phone's own sender of the Outbox: what the message store starts when
// a message is submitted and no bridge of a real SMS stack runs
// (platform/messaging/SmsTransportWake.h), registered by the phone's
// factory set-up.
#pragma once

#include "tools/phone/CommandLine.h"

namespace phone {

// The internal command the store starts the sender with.
inline constexpr char kSendOutboxCommand[] = "send-outbox";

// Registers this phone's own program `programPath` (a phone path of
// quillphone) under kSmsTransportKey: with the message store as the sender
// ("Sender", started with kSendOutboxCommand; a running bridge's window,
// kSmsStackWindowClass, is told instead), and as the notifier of new
// messages ("Notifier", NewMessageNotifier.h). An empty path registers
// none: nothing is started then (for a test whose own process plays the
// phone). False when the registry refuses it.
bool RegisterPhoneProgram(const std::u16string& programPath);

// send-outbox: sends what waits in the Outbox through the phone's own
// radio (the journal "sent.jsonl"), again until a pass finds nothing more
// to send, then ends. Where a bridge of a real SMS stack runs, its window
// is told instead and nothing is sent here. A message another sender holds
// is left to it (OutboxClaim.h). Exit code 0, 1 when the store cannot be
// opened.
int SendOutbox(const Arguments& arguments);

}  // namespace phone
