// The phone's own new-message bubble: every text message that the SMS
// transport delivers and that no rule client takes over is shown in a
// bubble (recorded in the shell's journal, shown on the desktop where one
// is there) with the buttons Reply, Call (only where the desktop can make
// calls), Delete and Close, which act on that message (MessageBubble.h of
// the platform's shell).
//
// The bubbles belong to the notifier, a background program of the phone
// ("quillphone notifier", window kNotifierWindowClass) that lives on after
// the transport's program has ended, so that a button pressed later on the
// desktop or with "quillphone notifications press" still finds who acts on
// it. The transport hands a message over without waiting for the bubble:
// the message is queued for the notifier (NewMessageQueue.h; a burst's
// messages gather and are queued together, NewMessageCourier.h), where it
// waits however long the notifier takes to start, and the notifier is woken
// with a window message that needs no answer, or started when its window is
// missing; the notifier takes what is queued when it starts and whenever it
// is woken. A burst is not a
// bubble each: after a bubble the notifier waits kBubblePace before the
// next, and what came meanwhile is one bubble that counts the messages and
// shows the newest. A program that must know its message's bubble is
// there (the transport's command line, which reports on it) asks for it
// with the number of the hand-over, and has what is queued shown at once.
// The notifier ends on WM_CLOSE, or when its device is removed.
#pragma once

#include <chrono>
#include <cstdint>

#include "tools/phone/CommandLine.h"
#include "tools/phone/PhoneStore.h"

namespace phone {

inline constexpr char16_t kNotifierWindowClass[] = u"Quillmoor.NewMessageBubbles";
inline constexpr char kNotifierCommand[] = "notifier";

// The phone path of the phone's own program (the factory set-up links
// quillphone there and registers it, OutboxSender.h).
inline constexpr char16_t kPhoneProgramPath[] = u"\\Windows\\quillphone.exe";
// The registry value under kSmsTransportKey that names the program the
// notifier is started from; without one no bubble is shown.
inline constexpr char16_t kNotifierValue[] = u"Notifier";

// The least time between two bubbles that come of themselves.
inline constexpr std::chrono::milliseconds kBubblePace{1000};

// Hands the delivered message `id` over for its bubble without waiting for
// the notifier, and returns the hand-over's number for
// ConfirmNewMessageBubble. 0 when no notifier is registered: such a device
// shows no bubbles.
std::uint64_t HandOverNewMessage(const EntryId& id);

// Waits until the bubble of the message of the hand-over `handOver` is
// shown, starting the notifier when it is not running (up to about 3
// seconds). False, reported on standard error, when the message could not
// be queued, no notifier could be reached or the bubble could not be shown.
bool ConfirmNewMessageBubble(std::uint64_t handOver);

// Waits until every message this program handed over is queued for the
// notifier: for a program that changes its device after delivering (a
// test's, a benchmark's). A program that ends needs no call.
void FinishNewMessageHandOvers();

// notifier: the notifier's program; exit code 0 once it ends, 1 when its
// window cannot be opened (a second notifier ends at once with 0).
int RunNotifier(const Arguments& arguments);

}  // namespace phone
