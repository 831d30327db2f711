// The restart of the messaging application: an instance that the device
// ends with WM_DESTROY (the organizer does after a change of rule clients)
// starts its successor, which takes over once it has ended. The device's
// own restart starts a fresh instance as well and ends it the same way, so
// whichever instance is left standing last runs on: the device is never
// left without its messaging application, and the state the last one kept
// (open folder and message, visibility) is what the successor shows.
#pragma once

#include <chrono>
#include <sys/types.h>

namespace messages {

// Starts this program's own executable again, detached (a session of its
// own, standard input and output on /dev/null, standard error appended to
// <device>/shell/programs.log), with
// the private argument naming this process as the one it follows. Returns
// false, with the reason on standard error, when it cannot be started
// (failure injection name "posix_spawn").
bool StartSuccessor();

// Waits until `predecessor` has ended, at most `limit`; whether it did. The
// single-instance check must come after, or it would find the window of
// the instance it is to replace.
bool WaitForPredecessorEnd(pid_t predecessor, std::chrono::milliseconds limit);

}  // namespace messages
