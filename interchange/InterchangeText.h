// The small conversions the foreign formats need: strict UTF-8, base64,
// hex UCS-2, and times as Java milliseconds, ISO 8601 and the Android
// application's readable date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace interchange {

// The UTF-16 text of valid UTF-8 (no overlong forms, no surrogates, nothing
// past U+10FFFF); nothing for anything else.
std::optional<std::u16string> StrictUtf16(std::string_view utf8);

// The UTF-8 of a UTF-16 text; nothing when it holds an unpaired surrogate
// or a noncharacter that marks one (kBrokenCharacter).
std::optional<std::string> StrictUtf8(std::u16string_view text);

// What a reader puts where the file held a character that is no text (an
// unpaired surrogate): a noncharacter, so that the record is refused.
inline constexpr char16_t kBrokenCharacter = u'\uFDD0';

// The bytes of base64 text (line breaks and spaces skipped); nothing when
// it holds other characters or ends mid-group.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text);
std::string EncodeBase64(const std::vector<unsigned char>& bytes);

// A decimal integer (optional "-"), the whole text; nothing otherwise.
std::optional<std::int64_t> ParseInteger(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS[.mmm](Z|+HH:MM|-HH:MM)?" in milliseconds since 1970
// UTC (no zone: UTC). Nothing for other text.
std::optional<std::int64_t> ParseIsoTime(std::string_view text);
// The ISO 8601 text of a time, UTC: "2024-05-01T12:34:56Z", with ".mmm"
// when the milliseconds are not zero.
std::string IsoTimeText(std::int64_t milliseconds);
// "YYYYMMDDTHHMMSS" (gammu), local time; nothing for other text.
std::optional<std::int64_t> ParseGammuTime(std::string_view text);
// The Android application's readable date, local time: "May 1, 2024 2:34:56 PM".
std::string ReadableDate(std::int64_t milliseconds);

// File times (100 ns since 1601) and Java milliseconds.
std::uint64_t MillisecondsToTicks(std::int64_t milliseconds);
std::int64_t TicksToMilliseconds(std::uint64_t ticks);

}  // namespace interchange
