// A stack's radio with back-off: a message whose sending failed is tried
// again only after a wait that doubles with every failure (up to ten
// minutes), so a modem without network is not hammered; until then Send
// refuses it without trying and the message stays in the Outbox. Every
// message sent and every failure is logged.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "tools/phone/SmsTransport.h"

namespace modem {

// One attempt to send `text` to `to` through the stack; true when it left,
// otherwise false with the reason in `*error`.
using SendAttempt = std::function<bool(const std::u16string& to, const std::u16string& text, std::string* error)>;

class RetryingRadio : public phone::SmsRadio {
public:
    using Clock = std::chrono::steady_clock;

    // `firstWait` is the wait after the first failure.
    RetryingRadio(SendAttempt attempt, std::chrono::milliseconds firstWait);

    bool Send(const std::u16string& to, const std::u16string& text, std::span<const BYTE> entryId) override;

    // How long until the first message refused for its back-off may be
    // tried again; nothing when none waits.
    std::optional<std::chrono::milliseconds> UntilRetry() const;

    // How many attempts failed so far (all messages).
    std::size_t Failures() const { return failures_; }

private:
    struct Backoff {
        Clock::time_point next;
        std::chrono::milliseconds wait;
    };

    SendAttempt attempt_;
    std::chrono::milliseconds firstWait_;
    std::map<std::string, Backoff> waiting_;  // by entry id (hex) and number
    std::size_t failures_ = 0;
};

}  // namespace modem
