// The requests with which the rule client hands the engine work that goes on
// after the rule client has returned: a reply that leaves after its delay and
// a tone that repeats (ENGINE_MSG_PENDING_REPLY and ENGINE_MSG_TONE_REPEAT,
// EngineProtocol.h). Both are sent like the alert (SendMyMessage, no answer
// awaited); their slot text is a row (RowConcat) that these functions build
// and read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

struct PendingReply {
    std::int64_t dueMs = 0;
    std::u16string number;
    std::u16string text;
};

struct ToneRepeat {
    std::u16string sound;
    std::u16string repetition;
    std::vector<BYTE> entryId;  // the message whose reading ends "Repat until read"
    std::int64_t arrivalMs = 0;
};

// The slot texts; a "|" inside a text becomes a space, as in every row.
std::u16string PendingReplyText(const PendingReply& reply);
std::u16string ToneRepeatText(const ToneRepeat& tone);

// The requests read back; nothing for a text that is not such a row.
std::optional<PendingReply> ParsePendingReply(std::u16string_view text);
std::optional<ToneRepeat> ParseToneRepeat(std::u16string_view text);

// Bytes as upper-case hexadecimal digits, and back (nothing for a text that
// is not whole bytes of hexadecimal digits).
std::u16string HexOf(const std::vector<BYTE>& bytes);
std::optional<std::vector<BYTE>> BytesOfHex(std::u16string_view hex);

// The plays of a Tone rule's repetition: 2, 5 or 10 for "Repat 2 times",
// "Repat 5 times" and "Repat 10 times", PLAYS_UNTIL_READ for "Repat until
// read"; nothing for "Play once" (the rule client plays it itself) and for
// any other text.
inline constexpr std::int64_t PLAYS_UNTIL_READ = -1;
std::optional<std::int64_t> TonePlays(std::u16string_view repetition);

// The engine keeps both in the device's schedule (platform/device/ScheduleDatabase.h)
// as jobs of these kinds. A reply: text1 the number, text2 the text. A tone:
// text1 the sound, text2 the repetition, count the plays left
// (PLAYS_UNTIL_READ until read), key the message's entry id, until the end of
// its repetitions. The stamp SERVED_STAMP is the clock time of the engine's
// last look at the due work.
inline constexpr char16_t JOB_REPLY[] = u"reply";
inline constexpr char16_t JOB_TONE[] = u"tone";
inline constexpr char16_t SERVED_STAMP[] = u"served";
