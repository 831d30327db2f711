// The texts that the rule client builds from an incoming message: the match
// request for the engine, the new-message alert, the number a reply goes to
// and the forwarded text. Pure functions of their arguments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The alert's subject is cut to this many characters less the sender's length.
inline constexpr std::size_t ALERT_TEXT_LIMIT = 400;
// The longest request text that the engine's alert page holds.
inline constexpr std::size_t ALERT_REQUEST_LIMIT = 713;

// The alert request: the subject cut to ALERT_TEXT_LIMIT - (sender length)
// characters (none when the sender is longer), then both escaped as HTML
// text (platform/base/HtmlText.h) and joined as "%s</p><p>From: %s". The
// result never exceeds ALERT_REQUEST_LIMIT characters: when escaping makes
// it longer, the subject and then the sender lose their last characters,
// whole characters and character references only, so the page never shows
// half an entity or half a surrogate pair.
std::u16string AlertText(std::u16string_view sender, std::u16string_view subject);

// The match request row for the engine: the sender and the subject, each
// "|"-terminated with their own "|" turned into spaces, as RowConcat joins
// them. The engine's mailbox slot holds fewer than LEN_REGISTRY characters,
// room for the whole text of any concatenated SMS; a longer text goes as far
// as it fits, and `cut` (when given) says so. The message itself keeps its
// whole text.
std::u16string MatchRequestText(std::u16string_view sender, std::u16string_view subject, bool* cut = nullptr);

// The text a "Forward" rule sends for its method (`Details2`): "Custom text"
// the rule's `Details3`, "Original message" the subject, "Sender information"
// the sender, "Original and Sender info" "%s %s" of subject and sender.
// False for any other method: nothing is sent.
bool ForwardText(std::u16string_view method, std::u16string_view customText, std::u16string_view subject,
                 std::u16string_view sender, std::u16string* text);

// The characters of `text` in reverse order; a surrogate pair stays one
// character, so the result is valid UTF-16 whenever `text` is.
std::u16string ReverseText(std::u16string_view text);
