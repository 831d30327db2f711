// The phone's own sender of the Outbox: what the message store starts when
// a message is submitted and no bridge of a real SMS stack runs
// (platform/messaging/SmsTransportWake.h), registered by the phone's
// factory set-up.
#pragma once

#include "tools/phone/CommandLine.h"

namespace phone {

// The internal command the store starts the sender with.
inline constexpr char kSendOutboxCommand[] = "send-outbox";

// Registers this phone's sender with the message store: a running bridge's
// window (kSmsStackWindowClass) is told of a submitted message, otherwise
// `senderPath` (a phone path of quillphone) is started with
// kSendOutboxCommand. False when the registry refuses it.
bool RegisterOutboxSender(const std::u16string& senderPath);

// send-outbox: sends what waits in the Outbox through the phone's own
// radio (the journal "sent.jsonl"), again until a pass finds nothing more
// to send, then ends. Where a bridge of a real SMS stack runs, its window
// is told instead and nothing is sent here. A message another sender holds
// is left to it (OutboxClaim.h). Exit code 0, 1 when the store cannot be
// opened.
int SendOutbox(const Arguments& arguments);

}  // namespace phone
