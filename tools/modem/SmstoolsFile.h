// The files of an smstools spool: a received file (headers "Name: value",
// a blank line, the body in the alphabet its "Alphabet:" header names: ISO
// (ISO-8859-15, the default), GSM (the GSM 03.38 default alphabet, one
// character a byte, 0x1B before an extension character), UCS2 (UTF-16 big
// endian) or UTF-8), and the outgoing file that asks smsd to send.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/phone/SmsTransport.h"

namespace modem {

// The message of a received file: the number from "From:" (with a "+"
// before it when "From_TOA:" says it is international: smsd writes numbers
// without it), the decoded
// body, the timestamp from "Sent:" (else "Received:"; "YY-MM-DD hh:mm:ss"
// or with a four-digit year, local time). Nothing, with the reason in
// `*error`, for a file without a "From:" header or a blank line after the
// headers, a binary message, an unknown alphabet, or a body that is not
// valid in its alphabet.
std::optional<phone::IncomingSms> ParseSmstoolsReceived(std::string_view content, std::string* error);

// The body in `alphabet` (told by its first three letters, as smsd does)
// as text; nothing when a byte or sequence is not valid in it (or the
// alphabet is unknown), with the reason in `*error`.
std::optional<std::u16string> DecodeSmstoolsBody(std::string_view alphabet, std::string_view body,
                                                 std::string* error);

// The outgoing file for `text` to `to`: "To:" (the number without a leading
// "+", as smsd takes international numbers), an "Alphabet: UCS2" header
// when the text does not fit into ISO-8859-15, a blank line, the body.
std::string SmstoolsOutgoing(const std::u16string& to, const std::u16string& text);

}  // namespace modem
