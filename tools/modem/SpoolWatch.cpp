#include "tools/modem/SpoolWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include "platform/device/Device.h"
#include "platform/messaging/JournalSignal.h"

namespace modem {
namespace {

std::filesystem::path DeviceMessages() { return platform::DeviceRoot() / "messages.db"; }

}  // namespace

SpoolWatch::SpoolWatch(const std::filesystem::path& incoming) {
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0) return;
    // A file is handed over by writing it there or by moving it in; a bad
    // file that is written again counts as new.
    bool watched = inotify_add_watch(fd_, incoming.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB) >= 0;
    stores_ = platform::mapi::JournalSignal::AddWatch(fd_, DeviceMessages());
    if (!watched || stores_ < 0) {
        close(fd_);
        fd_ = -1;
    }
}

SpoolWatch::~SpoolWatch() {
    if (fd_ >= 0) close(fd_);
}

void SpoolWatch::Take() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[4096];
    bool lost = false;
    for (ssize_t length; (length = read(fd_, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->wd == stores_ && (event->mask & IN_IGNORED) != 0) lost = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (lost) stores_ = platform::mapi::JournalSignal::AddWatch(fd_, DeviceMessages());
}

}  // namespace modem
