#include "platform/base/Clock.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {
namespace {

bool ReadTestClock(const char* file, std::int64_t* milliseconds) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text) || text.empty()) return false;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *milliseconds = value;
    return true;
}

// Read once, when the platform is loaded: a test that sets the variable for
// a program it starts never changes its own waits.
bool PassingWaitsFromEnvironment() {
    const char* setting = std::getenv(PASSING_WAITS_VARIABLE);
    return setting != nullptr && std::string_view(setting) == "pass";
}

// The system's clocks; the time of day from the test clock's file when the
// environment names one. With passing waits, the ticks and the real time of
// day run ahead by the waits that passed.
class RealClock final : public Clock {
public:
    std::chrono::system_clock::time_point SystemTime() override {
        if (const char* file = std::getenv(TEST_CLOCK_VARIABLE); file != nullptr && *file != '\0') {
            std::int64_t milliseconds = 0;
            if (ReadTestClock(file, &milliseconds)) {
                return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
            }
        }
        return std::chrono::system_clock::now() + Passed();
    }
    std::chrono::steady_clock::time_point Ticks() override { return std::chrono::steady_clock::now() + Passed(); }
    void Wait(std::chrono::milliseconds length) override {
        if (!passWaits_) {
            std::this_thread::sleep_for(length);
        } else if (length.count() > 0) {
            passedMs_.fetch_add(length.count(), std::memory_order_relaxed);
        }
    }

private:
    std::chrono::milliseconds Passed() const {
        return std::chrono::milliseconds(passedMs_.load(std::memory_order_relaxed));
    }

    const bool passWaits_ = PassingWaitsFromEnvironment();
    std::atomic<std::int64_t> passedMs_{0};
};

// Made when the platform is loaded, before any program's thread runs.
RealClock realClock;

RealClock& Real() { return realClock; }

// The replacement, when there is one. Calls on it hold `guard` shared, so
// ReplaceClock (holding it alone) knows when the last call has left. The real
// clock lives for the whole process and is called without the guard.
std::atomic<Clock*> replacement{nullptr};

std::shared_mutex& Guard() {
    static std::shared_mutex guard;
    return guard;
}

template <typename Call>
auto WithClock(Call call) {
    if (replacement.load(std::memory_order_acquire) == nullptr) return call(static_cast<Clock&>(Real()));
    std::shared_lock lock(Guard());
    Clock* clock = replacement.load(std::memory_order_acquire);
    return call(clock != nullptr ? *clock : static_cast<Clock&>(Real()));
}

}  // namespace

TimeOfDaySource TimeOfDayFrom() {
    if (replacement.load(std::memory_order_acquire) != nullptr) return TimeOfDaySource::Replaced;
    std::int64_t milliseconds = 0;
    const char* file = std::getenv(TEST_CLOCK_VARIABLE);
    if (file != nullptr && *file != '\0' && ReadTestClock(file, &milliseconds)) return TimeOfDaySource::TestFile;
    return TimeOfDaySource::System;
}

Clock* ReplaceClock(Clock* clock) {
    std::unique_lock lock(Guard());
    return replacement.exchange(clock, std::memory_order_acq_rel);
}

std::chrono::system_clock::time_point SystemTime() {
    return WithClock([](Clock& clock) { return clock.SystemTime(); });
}

std::int64_t ClockMs() {
    auto since = SystemTime().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

std::int64_t TickMs() {
    auto since = WithClock([](Clock& clock) { return clock.Ticks(); }).time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

void WaitFor(std::chrono::milliseconds length) {
    WithClock([length](Clock& clock) {
        clock.Wait(length);
        return 0;
    });
}

bool WriteTestClock(const std::filesystem::path& file, std::int64_t milliseconds) {
    std::filesystem::path fresh = file;
    fresh += ".new";
    {
        std::ofstream out(fresh, std::ios::trunc);
        out << milliseconds << '\n';
        if (!out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(fresh, file, error);
    return !error;
}

}  // namespace platform

DWORD GetTickCount() { return static_cast<DWORD>(platform::TickMs()); }
