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
// it. The transport starts the notifier when its window is missing, and
// hands it the message (its entry id in the registry value "NewMessage"
// under kSmsTransportKey, written and read while the transport holds the
// named lock "new-message-bubble", and a message sent to its window, which
// returns once the bubble is added). The notifier ends on WM_CLOSE, or
// when its device is removed.
#pragma once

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

// Shows the bubble for the delivered message `id`, starting the notifier
// when it is not running (up to about 3 seconds). False when no notifier
// is registered, and (reported on standard error) when none could be
// reached.
bool ShowNewMessageBubble(const EntryId& id);

// notifier: the notifier's program; exit code 0 once it ends, 1 when its
// window cannot be opened (a second notifier ends at once with 0).
int RunNotifier(const Arguments& arguments);

}  // namespace phone
