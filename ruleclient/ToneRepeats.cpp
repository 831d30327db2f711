/*
 * Collects the tones that are to repeat and, once the message's entry id is given, sends the
 * engine one request for each.
 */
#include "ruleclient/ToneRepeats.h"

#include "foundation/EngineProtocol.h"
#include "foundation/PendingRequests.h"
#include "foundation/Mailbox.h"

bool ToneRepeats::Add(std::u16string_view sound, std::u16string_view repetition) {
    if (!TonePlays(repetition)) return false;
    tones_.emplace_back(sound, repetition);
    return true;
}

void ToneRepeats::Start(std::span<const BYTE> entryId) {
    for (const auto& [sound, repetition] : tones_) {
        ToneRepeat tone{sound, repetition, std::vector<BYTE>(entryId.begin(), entryId.end()), arrivalMs_};
        SendMyMessage(ENGINE_MSG_TONE_REPEAT, ToneRepeatText(tone));
    }
    // Emptied so that a second Start does not send the same tones again.
    tones_.clear();
}
