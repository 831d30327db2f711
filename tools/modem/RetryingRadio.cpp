/*
 * Wraps a send attempt with a back-off kept in memory for each message and recipient. A send that
 * comes before its wait is over is refused without an attempt; a failure sets or doubles the wait,
 * and a success forgets it. A caller that sleeps between rounds can ask how long the shortest
 * remaining wait is.
 */
#include "tools/modem/RetryingRadio.h"

#include <algorithm>

#include "platform/base/Utf.h"
#include "tools/modem/ModemLog.h"
#include "tools/phone/PhoneStore.h"

namespace modem {
namespace {

constexpr std::chrono::milliseconds kLongestWait = std::chrono::minutes(10);

}  // namespace

RetryingRadio::RetryingRadio(SendAttempt attempt, std::chrono::milliseconds firstWait)
    : attempt_(std::move(attempt)), firstWait_(firstWait) {}

bool RetryingRadio::Send(const std::u16string& to, const std::u16string& text, std::span<const BYTE> entryId) {
    // The recipient is part of the key, so one failing number does not hold back the same message
    // to another.
    std::string key = phone::EntryIdHex(entryId) + " " + platform::ToUtf8(to);
    auto waiting = waiting_.find(key);
    Clock::time_point now = Clock::now();
    if (waiting != waiting_.end() && now < waiting->second.next) return false;
    std::string error;
    if (attempt_(to, text, &error)) {
        if (waiting != waiting_.end()) waiting_.erase(waiting);
        LogInfo("sent SMS to " + platform::ToUtf8(to) + " (" + std::to_string(text.size()) + " characters): " +
                phone::EntryIdHex(entryId));
        return true;
    }
    ++failures_;
    // With a first wait of 10 s the waits are 10, 20, 40, 80, 160, 320 and then 600 s, since 640
    // is over the limit.
    std::chrono::milliseconds wait =
        waiting == waiting_.end() ? firstWait_ : std::min(waiting->second.wait * 2, kLongestWait);
    waiting_[key] = Backoff{now + wait, wait};
    LogError("sending SMS to " + platform::ToUtf8(to) + " failed: " + error + "; kept in the Outbox, tried again in " +
             std::to_string(wait.count()) + " ms");
    return false;
}

std::optional<std::chrono::milliseconds> RetryingRadio::UntilRetry() const {
    Clock::time_point now = Clock::now();
    std::optional<std::chrono::milliseconds> until;
    for (const auto& [key, backoff] : waiting_) {
        // A back-off that has run out belongs to a message tried since, or
        // one no longer in the Outbox: nothing to wait for.
        if (backoff.next <= now) continue;
        // Rounded up, so that a sleeper does not wake just before the time and get refused: 0.4 ms
        // left gives 1 ms, not 0.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(backoff.next - now);
        if (!until || left < *until) until = left;
    }
    return until;
}

}  // namespace modem
