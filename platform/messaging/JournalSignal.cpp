/*
 * Turns a change of a file's times into a wake-up for threads in other processes. Tell touches the
 * file; Wait polls an inotify descriptor and an eventfd together, so either a touch or Stop ends
 * the sleep. Touches that come between two Waits stay queued in the inotify descriptor, so a
 * caller that reads the journal in between misses none.
 */
#include "platform/messaging/JournalSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "platform/base/FailureInjection.h"

namespace platform::mapi {

std::filesystem::path JournalSignalFile(const std::filesystem::path& database) {
    std::filesystem::path file = database;
    file += "-events";
    return file;
}

void JournalSignal::Tell(const std::filesystem::path& database) {
    // Setting the file's times to now is a change inotify reports (IN_ATTRIB),
    // without writing a byte.
    ::utimensat(AT_FDCWD, JournalSignalFile(database).c_str(), nullptr, 0);
}

int JournalSignal::AddWatch(int inotify, const std::filesystem::path& database) {
    std::filesystem::path file = JournalSignalFile(database);
    // inotify can only watch a path that exists, so the file is created first; without O_TRUNC or
    // O_EXCL an existing one is simply accepted.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    ::close(fd);
    return ::inotify_add_watch(inotify, file.c_str(), IN_ATTRIB | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF);
}

JournalSignal::JournalSignal(const std::filesystem::path& database) : database_(database) {
    if (ShouldFail("JournalSignal::JournalSignal")) return;
    watch_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // watch_ alone marks failure, so it goes back to -1 even when only the eventfd is missing; the
    // destructor closes a stop_ that did open.
    if (watch_ < 0 || stop_ < 0 || AddWatch(watch_, database_) < 0) {
        if (watch_ >= 0) ::close(watch_);
        watch_ = -1;
    }
}

JournalSignal::~JournalSignal() {
    if (watch_ >= 0) ::close(watch_);
    if (stop_ >= 0) ::close(stop_);
}

bool JournalSignal::Wait() {
    if (watch_ < 0) return !stopped_;
    pollfd fds[2] = {{watch_, POLLIN, 0}, {stop_, POLLIN, 0}};
    while (!stopped_) {
        if (::poll(fds, 2, -1) <= 0) continue;
        if (stopped_) break;
        alignas(inotify_event) char buffer[4096];
        bool told = false;
        bool lost = false;
        // Reads until the non-blocking descriptor is empty, so a burst of touches ends in one
        // return.
        for (ssize_t length; (length = ::read(watch_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) lost = true;
                told = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // A file removed or replaced is watched anew; what was written while
        // no one watched is found by the next read of the journal.
        if (lost && AddWatch(watch_, database_) < 0) {
            ::close(watch_);
            watch_ = -1;
        }
        if (told) return true;
    }
    return false;
}

void JournalSignal::Stop() {
    // The eventfd is never read back, so it stays readable: a Stop that lands just before poll
    // still wakes it.
    stopped_ = true;
    if (stop_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(stop_, &one, sizeof one);
    }
}

}  // namespace platform::mapi
