// The repeated tones of one incoming message ("Repat 2 times" ... "Repat
// until read"): collected while the rules are carried out and handed to the
// engine, which plays and repeats them (ENGINE_MSG_TONE_REPEAT), once the
// message has its final place, so that the engine watches the message that
// stays (the copy in the receive folder, the stored or the hidden one).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

class ToneRepeats {
public:
    explicit ToneRepeats(std::int64_t arrivalMs) : arrivalMs_(arrivalMs) {}

    // Whether `repetition` is one the engine repeats (TonePlays); if so the
    // tone is kept for Start.
    bool Add(std::u16string_view sound, std::u16string_view repetition);

    // Hands every kept tone to the engine for the message `entryId`.
    void Start(std::span<const BYTE> entryId);

private:
    std::int64_t arrivalMs_;
    std::vector<std::pair<std::u16string, std::u16string>> tones_;
};
