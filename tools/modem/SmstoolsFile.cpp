/*
 * Translates between the text files of an smstools spool and the UTF-16 text that the phone code
 * uses, without touching any file itself. On the way in, the header lines are read up to the blank
 * line, and the rest of the content goes as raw bytes to the decoder that the alphabet header
 * selects. Each decoder takes the body whole or refuses it with a reason, so no partly decoded
 * message gets out. On the way out, a text is written as ISO-8859-15 when every character fits and
 * as big-endian UCS2 otherwise.
 */
#include "tools/modem/SmstoolsFile.h"

#include <ctime>
#include <vector>

#include "platform/base/FileTime.h"
#include "platform/base/Utf.h"

namespace modem {
namespace {

// The GSM 03.38 default alphabet; 0x1B is the escape to the extension table.
constexpr char16_t kGsmBasic[128] = {
    u'@',    u'\u00A3', u'$',     u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC',
    u'\u00F2', u'\u00C7', u'\n',   u'\u00D8', u'\u00F8', u'\r',     u'\u00C5', u'\u00E5',
    u'\u0394', u'_',    u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8',
    u'\u03A3', u'\u0398', u'\u039E', u'\x1B',  u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9',
    u' ',    u'!',    u'"',    u'#',    u'\u00A4', u'%',    u'&',    u'\'',
    u'(',    u')',    u'*',    u'+',    u',',    u'-',    u'.',    u'/',
    u'0',    u'1',    u'2',    u'3',    u'4',    u'5',    u'6',    u'7',
    u'8',    u'9',    u':',    u';',    u'<',    u'=',    u'>',    u'?',
    u'\u00A1', u'A',    u'B',    u'C',    u'D',    u'E',    u'F',    u'G',
    u'H',    u'I',    u'J',    u'K',    u'L',    u'M',    u'N',    u'O',
    u'P',    u'Q',    u'R',    u'S',    u'T',    u'U',    u'V',    u'W',
    u'X',    u'Y',    u'Z',    u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7',
    u'\u00BF', u'a',    u'b',    u'c',    u'd',    u'e',    u'f',    u'g',
    u'h',    u'i',    u'j',    u'k',    u'l',    u'm',    u'n',    u'o',
    u'p',    u'q',    u'r',    u's',    u't',    u'u',    u'v',    u'w',
    u'x',    u'y',    u'z',    u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0',
};

// Maps the byte after an escape, so the pair 0x1B 0x65 becomes the euro sign. A code outside this
// table yields nothing, and DecodeGsm then refuses the whole body.
std::optional<char16_t> GsmExtension(unsigned char code) {
    switch (code) {
        case 0x0A: return u'\f';
        case 0x14: return u'^';
        case 0x28: return u'{';
        case 0x29: return u'}';
        case 0x2F: return u'\\';
        case 0x3C: return u'[';
        case 0x3D: return u'~';
        case 0x3E: return u']';
        case 0x40: return u'|';
        case 0x65: return u'\u20AC';
        default: return std::nullopt;
    }
}

// ISO-8859-15 differs from Latin-1 in eight places.
char16_t Latin9(unsigned char byte) {
    switch (byte) {
        case 0xA4: return u'\u20AC';
        case 0xA6: return u'\u0160';
        case 0xA8: return u'\u0161';
        case 0xB4: return u'\u017D';
        case 0xB8: return u'\u017E';
        case 0xBC: return u'\u0152';
        case 0xBD: return u'\u0153';
        case 0xBE: return u'\u0178';
        default: return static_cast<char16_t>(byte);
    }
}

// The inverse of Latin9: the eight replaced positions are tried first, then the characters whose
// code equals their byte. U+20AC gives 0xA4, U+00E9 gives 0xE9, and U+0394 gives nothing, which
// makes SmstoolsOutgoing switch to UCS2.
std::optional<unsigned char> ToLatin9(char16_t c) {
    for (unsigned byte : {0xA4u, 0xA6u, 0xA8u, 0xB4u, 0xB8u, 0xBCu, 0xBDu, 0xBEu}) {
        if (Latin9(static_cast<unsigned char>(byte)) == c) return static_cast<unsigned char>(byte);
        // U+00A4 is a Latin-1 character, but its byte now means the euro sign; without this test
        // it would pass the range check below and arrive as a different character.
        if (c == byte) return std::nullopt;  // replaced in ISO-8859-15
    }
    // Zero and the control range 0x80 to 0x9F are refused here just as DecodeIso refuses them, so
    // each byte produced can be read back.
    if (c == 0 || c > 0xFF || (c >= 0x80 && c <= 0x9F)) return std::nullopt;
    return static_cast<unsigned char>(c);
}

std::string Position(std::size_t offset) { return " at byte " + std::to_string(offset) + " of the body"; }

std::optional<std::u16string> DecodeIso(std::string_view body, std::string* error) {
    std::u16string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        auto byte = static_cast<unsigned char>(body[i]);
        if (byte == 0 || (byte >= 0x80 && byte <= 0x9F)) {
            *error = "the body is not ISO-8859-15 text" + Position(i);
            return std::nullopt;
        }
        text += Latin9(byte);
    }
    return text;
}

std::optional<std::u16string> DecodeGsm(std::string_view body, std::string* error) {
    std::u16string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        auto code = static_cast<unsigned char>(body[i]);
        if (code > 0x7F) {
            *error = "the body is not GSM text" + Position(i);
            return std::nullopt;
        }
        if (code != 0x1B) {
            text += kGsmBasic[code];
            continue;
        }
        // An escape that is the last byte has no partner; the bounds test turns it into the same
        // error as an unknown extension code, and the reported offset is that of the escape.
        std::optional<char16_t> extended =
            i + 1 < body.size() ? GsmExtension(static_cast<unsigned char>(body[i + 1])) : std::nullopt;
        if (!extended) {
            *error = "the body is not GSM text" + Position(i);
            return std::nullopt;
        }
        text += *extended;
        // The pair used two bytes: this skips the second, and the loop's own increment moves on to
        // the next character.
        ++i;
    }
    return text;
}

// Joins byte pairs with the high byte first, so 0x20 0xAC becomes U+20AC. Surrogate pairs are
// accepted, which makes this UTF-16 in effect; an empty body gives an empty text.
std::optional<std::u16string> DecodeUcs2(std::string_view body, std::string* error) {
    if (body.size() % 2 != 0) {
        *error = "the UCS2 body has an odd number of bytes";
        return std::nullopt;
    }
    std::u16string text;
    for (std::size_t i = 0; i < body.size(); i += 2) {
        // The casts to unsigned char matter where char is signed: without them a low byte such as
        // 0xAC would be extended to a negative value and overwrite the high byte.
        text += static_cast<char16_t>((static_cast<unsigned char>(body[i]) << 8) | static_cast<unsigned char>(body[i + 1]));
    }
    // The index counts 16-bit units, so it is doubled to give a byte offset: unit 3 is reported as
    // byte 6.
    if (std::optional<std::size_t> unpaired = platform::FirstUnpairedSurrogate(text)) {
        *error = "the body is not UCS2 text" + Position(2 * *unpaired);
        return std::nullopt;
    }
    return text;
}

// Changes ASCII letters only, independent of the locale; bytes of 0x80 and above pass through
// unchanged.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// A carriage return is cut at the end only, which is enough for lines ending in CR LF: a line
// holding just "\r" becomes empty and so ends the headers.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// "YY-MM-DD hh:mm:ss" or "YYYY-MM-DD hh:mm:ss", local time.
std::optional<FILETIME> ParseStamp(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    // sscanf needs a terminating zero, which a string_view into the middle of the file does not
    // have.
    std::string copy(text);
    // The extra %c catches anything after the seconds: a stamp with trailing characters converts
    // seven fields instead of six and is refused.
    if (std::sscanf(copy.c_str(), "%d-%d-%d %d:%d:%d%c", &year, &month, &day, &hour, &minute, &second, &tail) != 6) {
        return std::nullopt;
    }
    // A two-digit year is taken as 20YY, so 24 becomes 2024.
    if (year < 100) year += 2000;
    std::int64_t seconds = platform::LocalTimeToUnixSeconds(year, month, day, hour, minute, second);
    // The conversion result -1 is treated as "no such time", so the stamp counts as absent.
    if (seconds == -1) return std::nullopt;
    return platform::UnixToFileTime(seconds, 0);
}

}  // namespace

std::optional<std::u16string> DecodeSmstoolsBody(std::string_view alphabet, std::string_view body,
                                                 std::string* error) {
    // smsd itself tells alphabets by their first three letters ("ISO-8859-15", "UCS-2").
    std::string name = Lower(alphabet).substr(0, 3);
    // A file without an alphabet header arrives here with an empty name and is read as ISO.
    if (name.empty() || name == "iso" || name == "lat" || name == "ans") return DecodeIso(body, error);
    if (name == "gsm") return DecodeGsm(body, error);
    if (name == "ucs" || name == "uni" || name == "chi") return DecodeUcs2(body, error);
    if (name == "utf") {
        if (platform::IsValidUtf8(body)) return platform::FromUtf8(body);
        *error = "the body is not UTF-8 text";
        return std::nullopt;
    }
    *error = name == "bin" ? "a binary message is no text" : "the alphabet " + std::string(alphabet) + " is unknown";
    return std::nullopt;
}

std::optional<phone::IncomingSms> ParseSmstoolsReceived(std::string_view content, std::string* error) {
    std::optional<std::string> from;
    bool international = false;
    std::string alphabet;
    std::optional<FILETIME> sent;
    std::optional<FILETIME> received;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = content.find('\n', at);
        if (end == std::string_view::npos) {
            *error = "the headers do not end in a blank line";
            return std::nullopt;
        }
        std::string_view line = Trim(content.substr(at, end - at));
        // Moved on before the blank-line test, so that after the loop it is the offset of the
        // first body byte.
        at = end + 1;
        if (line.empty()) break;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            *error = "the header line \"" + std::string(line.substr(0, 60)) + "\" has no name";
            return std::nullopt;
        }
        std::string name = Lower(Trim(line.substr(0, colon)));
        std::string_view value = Trim(line.substr(colon + 1));
        if (name == "from") from = std::string(value);
        // smsd writes numbers without their "+"; the type of address tells an international one.
        if (name == "from_toa") international = value.starts_with("91") || Lower(value).find("international") != std::string::npos;
        if (name == "alphabet") alphabet = std::string(value);
        // A stamp that cannot be parsed does not fail the file; it leaves the field empty, and the
        // other stamp may fill in at the end. When a header is repeated, its last line counts.
        if (name == "sent") sent = ParseStamp(value);
        if (name == "received") received = ParseStamp(value);
    }
    if (!from) {
        *error = "the file has no \"From:\" header";
        return std::nullopt;
    }
    if (!platform::IsValidUtf8(*from)) {
        *error = "the number is not text";
        return std::nullopt;
    }
    // The body is passed on untrimmed, so a line break at its end stays part of the message.
    std::optional<std::u16string> text = DecodeSmstoolsBody(alphabet, content.substr(at), error);
    if (!text) return std::nullopt;
    // Done after the loop because the two headers may come in either order. "4915" becomes
    // "+4915", while a number that already has its plus is left alone.
    if (international && !from->empty() && from->front() != '+') from->insert(0, "+");
    return phone::IncomingSms{platform::FromUtf8(*from), *text, sent ? sent : received};
}

std::string SmstoolsOutgoing(const std::u16string& toNumber, const std::u16string& text) {
    // smsd takes international numbers without their "+".
    std::u16string to = toNumber.starts_with(u'+') ? toNumber.substr(1) : toNumber;
    std::string iso;
    // Builds the ISO body character by character until one does not fit. The bytes gathered so far
    // are then dropped and the whole text is encoded again from its start, since one file has one
    // alphabet.
    for (char16_t c : text) {
        std::optional<unsigned char> byte = ToLatin9(c);
        if (!byte) {
            std::string ucs2;
            for (char16_t unit : text) {
                // High byte first, the order DecodeUcs2 reads. Both halves of a surrogate pair are
                // written as they come, so characters beyond U+FFFF keep their two units.
                ucs2 += static_cast<char>(unit >> 8);
                ucs2 += static_cast<char>(unit & 0xFF);
            }
            return "To: " + platform::ToUtf8(to) + "\nAlphabet: UCS2\n\n" + ucs2;
        }
        iso += static_cast<char>(*byte);
    }
    return "To: " + platform::ToUtf8(to) + "\n\n" + iso;
}

}  // namespace modem
