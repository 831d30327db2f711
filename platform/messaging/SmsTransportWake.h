// How a submitted message reaches the device's SMS transport: as on the
// phone, IMessage::SubmitMessage hands the message over, and the transport
// sends it within a second whichever program submitted it and whether or
// not a program of the transport happens to run.
//
// The transport names its parts in the registry, under
// HKEY_LOCAL_MACHINE kSmsTransportKey (all REG_SZ, each optional):
//   "SenderWindow"      the class of the window of a running sender; when
//                       such a window is there it is told (kSmsSubmitted,
//                       sent without waiting) and nothing is started;
//   "Sender"            otherwise this program (a phone path) is started,
//   "SenderParameters"  with these parameters; it sends what waits.
// Without these values nothing is told and nothing is started: the message
// waits for the next program that sends the Outbox.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/windows/Window.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

inline constexpr char16_t kSmsTransportKey[] = u"\\Software\\Microsoft\\Inbox\\Svc\\SMS";

// What the running sender's window receives for a submitted message
// (wParam and lParam 0).
inline constexpr UINT kSmsSubmitted = WM_USER + 0x2A0;

// Tells the transport that a message was submitted, as described above.
// SubmitMessage calls it once its change is committed (at the end of the
// write batch it was made in). Failures are silent: the message stays
// submitted for the next sending. Nothing is told while the calling thread
// holds a SubmissionsSentHere.
void TellSmsTransport();

// For a program of the transport that sends the Outbox itself when its
// scope ends (a delivery, whose rule clients submit replies, then sends):
// what the holding thread submits meanwhile is not told, so no other
// sender is started for it. Scopes nest.
class SubmissionsSentHere {
public:
    SubmissionsSentHere();
    ~SubmissionsSentHere();
    SubmissionsSentHere(const SubmissionsSentHere&) = delete;
    SubmissionsSentHere& operator=(const SubmissionsSentHere&) = delete;
};

}  // namespace platform

#pragma GCC visibility pop
