// How a bridge that runs until stopped waits: SIGTERM, SIGINT and SIGHUP are
// blocked from construction on and taken through a descriptor, so a wait
// for the next piece of work (a timeout, a readable descriptor such as the
// D-Bus connection's) also ends at once when the program is told to stop.
#pragma once

#include <chrono>

namespace modem {

class StopSignal {
public:
    // Blocks the signals in the calling thread (call before other threads
    // start). Valid() is false when the descriptor cannot be made.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool Valid() const { return fd_ >= 0; }

    // Waits up to `timeout` for a stop signal, for a message to one of the
    // program's windows (served by the caller's PumpMessages) or, when `fd`
    // is not -1, for `fd` to have `events` (poll events). Returns true once a
    // stop signal came; it stays true after that.
    bool Wait(std::chrono::milliseconds timeout, int fd = -1, short events = 0);

    bool Stopped() const { return stopped_; }

private:
    int fd_ = -1;
    bool stopped_ = false;
};

}  // namespace modem
