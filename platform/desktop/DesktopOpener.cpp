/*
 * Asks xdg-mime about a scheme, remembering answers per scheme under a mutex, and starts xdg-open
 * without consulting them.
 */
#include "platform/desktop/DesktopOpener.h"

#include <chrono>
#include <map>
#include <mutex>

#include "platform/base/FailureInjection.h"
#include "platform/device/ProgramStart.h"

namespace platform {
namespace {

constexpr int kQueryTimeoutMs = 2000;
constexpr auto kAnswerKept = std::chrono::minutes(1);

struct Answer {
    bool handled = false;
    std::chrono::steady_clock::time_point asked;
};

bool AskDesktop(std::string_view scheme) {
    std::string output;
    if (!RunProgramForOutput("xdg-mime", {"query", "default", "x-scheme-handler/" + std::string(scheme)},
                             kQueryTimeoutMs, &output)) {
        return false;
    }
    // Whitespace alone, such as a lone newline, names no handler.
    return output.find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

bool DesktopHandlesScheme(std::string_view scheme) {
    if (ShouldFail("DesktopHandlesScheme")) return false;
    static std::mutex mutex;
    static std::map<std::string, Answer, std::less<>> answers;
    auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex);
        auto kept = answers.find(scheme);
        if (kept != answers.end() && now - kept->second.asked < kAnswerKept) return kept->second.handled;
    }
    // Asked without the lock, so a slow query delays no other caller; two may ask at once, and the
    // later store wins.
    bool handled = AskDesktop(scheme);
    std::lock_guard lock(mutex);
    // Failures are kept too. `now` predates the query, so an answer that took 2 s serves for 58 s
    // more.
    answers[std::string(scheme)] = {handled, now};
    return handled;
}

bool OpenOnDesktop(const std::string& uri) {
    if (ShouldFail("OpenOnDesktop")) return false;
    return StartDetachedProgram("xdg-open", {uri});
}

}  // namespace platform
