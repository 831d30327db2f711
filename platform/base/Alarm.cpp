/*
 * Sleeps in a poll over up to three descriptors and, after a wake-up, works out anew whether the
 * wait should end. Ring sets a flag and then makes the eventfd readable; Wait checks that flag,
 * then the clock, arms the timer and polls, and ClockWasSet reads what woke it. A plain timer
 * expiry or a ring therefore sends the loop round once more, where the flag or the clock gives the
 * result. Without its descriptors the object still works, by short sleeps between the same checks.
 */
#include "platform/base/Alarm.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/base/Clock.h"
#include "platform/base/FailureInjection.h"

namespace platform {
namespace {

constexpr std::uint32_t kClockFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;

// Leaves -1 behind, so a second close of the same member does nothing; the destructor relies on
// that after a constructor that gave up.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

Alarm::Alarm() {
    if (ShouldFail("Alarm::Alarm")) return;
    ring_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    timer_ = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (const char* file = std::getenv(TEST_CLOCK_VARIABLE); file != nullptr && *file != '\0') {
        // The file is replaced by a rename to change it, so its directory is
        // what can be watched.
        std::filesystem::path path(file);
        std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
        clockFile_ = path.filename().string();
        watch_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch_ >= 0 && ::inotify_add_watch(watch_, directory.c_str(), kClockFileEvents) < 0) CloseFd(watch_);
        if (watch_ < 0) CloseFd(timer_);  // looked at by the clock alone then
    }
    // All or nothing: ring_ alone tells Wait and Ring whether the eventfd and the timer exist, so
    // losing one gives up the others too.
    if (ring_ < 0 || timer_ < 0) {
        CloseFd(ring_);
        CloseFd(timer_);
        CloseFd(watch_);
    }
}

Alarm::~Alarm() {
    CloseFd(ring_);
    CloseFd(timer_);
    CloseFd(watch_);
}

void Alarm::Ring() {
    // Set before the write, so the thread that the eventfd wakes finds the flag already true.
    rung_.store(true, std::memory_order_release);
    if (ring_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(ring_, &one, sizeof one);
    }
}

bool Alarm::ArmTimer(std::optional<std::int64_t> atMs) {
    itimerspec setting{};
    if (atMs) {
        // The timer runs on the system's time: the due time by this process's
        // clock is moved by that clock's distance from it (waits that passed).
        std::int64_t systemNow = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        // At least 1 ms ahead, even if the due time passed since Wait looked. With systemNow 10000
        // and 1500 ms left, at is 11500: 11 s and 500000000 ns.
        std::int64_t at = systemNow + std::max<std::int64_t>(*atMs - ClockMs(), 1);
        setting.it_value.tv_sec = at / 1000;
        setting.it_value.tv_nsec = (at % 1000) * 1'000'000;
    } else {
        // Disarmed, yet told when the system's time is set.
        setting.it_value.tv_sec = LONG_MAX / 2;
    }
    return ::timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &setting, nullptr) == 0;
}

bool Alarm::ClockWasSet(bool timerReady, bool watchReady) {
    bool set = false;
    if (timerReady) {
        std::uint64_t expirations = 0;
        // An ordinary expiry reads a count; ECANCELED is how the timer reports a jump of the
        // real-time clock.
        if (::read(timer_, &expirations, sizeof expirations) < 0 && errno == ECANCELED) set = true;
    }
    if (watchReady) {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t length = ::read(watch_, buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && clockFile_ == event->name) set = true;
                // len includes the NULs that pad the name, so it leads to the next event, while
                // the comparison above stops at the first NUL.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
    return set;
}

Alarm::End Alarm::Wait(std::optional<std::int64_t> atMs) {
    for (;;) {
        // The flag says whether a ring came; the eventfd only wakes a poll
        // and is emptied whenever it does.
        if (rung_.exchange(false, std::memory_order_acq_rel)) return End::Rung;
        std::int64_t now = ClockMs();
        if (atMs && now >= *atMs) return End::Due;

        TimeOfDaySource source = TimeOfDayFrom();
        bool recheck = ring_ < 0 || source == TimeOfDaySource::Replaced ||
                       (source == TimeOfDaySource::TestFile && watch_ < 0);
        int timeout = -1;
        if (recheck) {
            std::int64_t wait = ALARM_RECHECK_MS.count();
            // Still positive, since the due case has returned: 80 ms left gives 80, 900 ms left
            // gives 250.
            if (atMs) wait = std::min(wait, *atMs - now);
            timeout = static_cast<int>(wait);
        } else if (!ArmTimer(source == TimeOfDaySource::System ? atMs : std::nullopt)) {
            timeout = static_cast<int>(ALARM_RECHECK_MS.count());
        }
        if (ring_ < 0) {
            ::poll(nullptr, 0, timeout);
            continue;
        }
        pollfd fds[3] = {{ring_, POLLIN, 0}, {timer_, POLLIN, 0}, {watch_, POLLIN, 0}};
        int ready = ::poll(fds, watch_ >= 0 ? 3 : 2, timeout);
        // Timed out or interrupted: the flag and the clock are looked at again.
        if (ready <= 0) continue;
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t read = ::read(ring_, &count, sizeof count);
        }
        if (ClockWasSet((fds[1].revents & POLLIN) != 0, watch_ >= 0 && (fds[2].revents & POLLIN) != 0)) {
            return End::ClockSet;
        }
    }
}

}  // namespace platform
