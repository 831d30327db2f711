// What a running smstools bridge waits for between its looks: a file written
// or moved into the spool's "incoming" (a handler that died leaves one
// there), or a change of the device's stores, such as a message submitted
// into the Outbox (platform/messaging/JournalSignal.h). With the watch the
// bridge sleeps until there is something to look at, instead of looking
// every second.
#pragma once

#include <filesystem>

namespace modem {

class SpoolWatch {
public:
    // Watches `incoming` and the stores of the current device. Valid() is
    // false when either cannot be watched (no inotify descriptors left).
    explicit SpoolWatch(const std::filesystem::path& incoming);
    ~SpoolWatch();
    SpoolWatch(const SpoolWatch&) = delete;
    SpoolWatch& operator=(const SpoolWatch&) = delete;

    bool Valid() const { return fd_ >= 0; }

    // Readable (POLLIN) once something changed since the last Take.
    int Descriptor() const { return fd_; }

    // Takes what changed, so the descriptor waits again; watches the stores'
    // signal anew when its file went. Call before a look: a change made
    // during the look then ends the next wait.
    void Take();

private:
    int fd_ = -1;
    int stores_ = -1;  // the watch of the stores' signal
};

}  // namespace modem
