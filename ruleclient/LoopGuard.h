// The checks that keep automatic answers from costing the owner money in a
// loop: a reply goes only to a dialable number that is no short code (an
// auto-responder or a service sends from those, and would answer back), and
// not again to a number the same rule answered within `ReplyInterval`
// seconds; a forward never goes back to the number the message came from.
// Pure functions of their arguments, except ReplyInterval.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

// The setting: seconds within which one rule answers one number once.
// Missing means DEFAULT_REPLY_INTERVAL; 0 means no limit.
inline constexpr char16_t REPLY_INTERVAL[] = u"ReplyInterval";
inline constexpr DWORD DEFAULT_REPLY_INTERVAL = 3600;

// A number of this many digits or fewer is a short code.
inline constexpr std::size_t SHORT_CODE_DIGITS = 5;

enum class ReplyRefusal { None, NotDialable, ShortCode, AnsweredRecently };

// The number with its separators (spaces, "-", ".", "(", ")") left out: a
// leading "+" and digits for a dialable number. Nothing when anything else
// is in it (letters, "*", "#") or no digit is.
std::optional<std::u16string> DialableDigits(std::u16string_view number);

// Whether `number` may be answered at all: NotDialable, ShortCode or None.
ReplyRefusal CheckReplyNumber(std::u16string_view number);

// Whether an answer last sent at `lastMs` (nothing: never) is too recent at
// `nowMs` for `intervalSeconds` (0: never too recent). A last answer after
// `nowMs` holds the reply back as well: the clock went back, or an earlier
// message is answered after a later one.
bool AnsweredRecently(std::optional<std::int64_t> lastMs, std::int64_t nowMs, DWORD intervalSeconds);

// Whether two numbers are one number as the rule matching sees it: the same
// phone key (foundation/PhoneKey.h), so "+36 30 444 5566" and "36304445566"
// are one. Addresses without a digit are the same only as equal texts once
// their separators are left out.
bool SameNumber(std::u16string_view a, std::u16string_view b);

// The reply delay of a Reply rule's Details2 in seconds: nothing (send at
// once) for 0, an empty text or a text that is not a whole decimal number.
std::optional<std::int64_t> ReplyDelaySeconds(std::u16string_view details2);

// The setting ReplyInterval (registry, read at every use).
DWORD ReplyInterval();
