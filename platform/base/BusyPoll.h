// Waiting for another program's answer without sleeping at first.
//
// A message between two programs of the device is usually answered within
// tens of microseconds. Sleeping for it costs a wake-up, and on a virtual
// machine waking a processor that went idle takes longer than the wait
// itself. A waiter therefore polls for a short window before it sleeps; the
// window is short enough that an idle program spends nothing on it.
#pragma once

#include <sched.h>

#include <chrono>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

inline constexpr std::chrono::microseconds kBusyPollWindow{200};

// Calls `ready` until it returns true or kBusyPollWindow has passed, giving
// the processor to any other runnable thread between calls (the one that is
// to answer may share it). Returns the last result of `ready`.
template <typename Ready>
bool BusyPoll(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kBusyPollWindow;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        ::sched_yield();
    }
}

}  // namespace platform

#pragma GCC visibility pop
