/*
 * Tells the time from the file the environment names when that file parses, else from the system
 * clock. Nothing is cached between calls, so a rewritten test file takes effect at the next
 * ClockMs.
 */
#include "platform/Clock.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {
namespace {

bool ReadTestClock(const char* file, std::int64_t* milliseconds) {
    std::ifstream in(file);
    std::string text;
    if (!(in >> text) || text.empty()) return false;
    std::int64_t value = 0;
    for (char c : text) {
        // One character that is not a digit rejects the whole word: "-5" or "12ms" returns false
        // with *milliseconds untouched, and ClockMs then uses the system clock.
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *milliseconds = value;
    return true;
}

}  // namespace

std::int64_t ClockMs() {
    if (const char* file = std::getenv(TEST_CLOCK_VARIABLE); file != nullptr && *file != '\0') {
        std::int64_t milliseconds = 0;
        if (ReadTestClock(file, &milliseconds)) return milliseconds;
    }
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

bool WriteTestClock(const std::filesystem::path& file, std::int64_t milliseconds) {
    std::filesystem::path fresh = file;
    fresh += ".new";
    {
        // The stream lives in this inner scope so that it is flushed and closed before the rename.
        std::ofstream out(fresh, std::ios::trunc);
        out << milliseconds << '\n';
        if (!out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(fresh, file, error);
    return !error;
}

}  // namespace platform
