/*
 * Converts text, base64, integers and times between the notations of the message files and the
 * values used in memory. The parsers check the whole input and return nothing at the first breach,
 * so a caller never gets a half-converted value. Times travel as milliseconds since 1970 UTC;
 * ParseIsoTime and ParseGammuTime share Digits, SaneDate and DaysFromCivil to reach that number.
 * The functions keep no state between calls, but the local-time conversions depend on the time
 * zone of the machine.
 */
#include "interchange/InterchangeText.h"

#include <cstdio>
#include <ctime>

#include "platform/base/FileTime.h"

namespace interchange {

// The lead byte gives the sequence length and its first bits, and each continuation byte adds six
// more. No sequence yields more UTF-16 units than it has bytes, so the reserved size is enough.
std::optional<std::u16string> StrictUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t point = 0;
        std::size_t length = 0;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        // For E2 82 AC the lead leaves 0x2, the next byte makes 0x82 and the last makes 0x20AC,
        // the euro sign.
        if ((c & 0xE0) == 0xC0) {
            point = c & 0x1F;
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            point = c & 0x0F;
            length = 3;
        } else if ((c & 0xF8) == 0xF0) {
            point = c & 0x07;
            length = 4;
        } else {
            return std::nullopt;
        }
        // Checked before the continuation bytes are read, so that a sequence cut off at the end is
        // refused and not read past the text.
        if (i + length > utf8.size()) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3F);
        }
        // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80
        // decodes to 0, below 0x80, and is refused as overlong.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return std::nullopt;
        }
        // Past U+FFFF a pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper ten bits give
        // D83D and lower ten DE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(point));
        }
        i += length;
    }
    return out;
}

std::optional<std::string> StrictUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = text[i];
        // A low surrogate met here has no high one before it, because the low half of a valid pair
        // is skipped further down.
        if (point == kBrokenCharacter || (point >= 0xDC00 && point <= 0xDFFF)) return std::nullopt;
        if (point >= 0xD800 && point <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (point < 0x80) {
            out.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            // U+00E9 becomes C3 A9: the bits above the lowest six go into the lead byte, the
            // lowest six into the continuation byte.
            out.push_back(static_cast<char>(0xC0 | (point >> 6)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (point >> 12)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (point >> 18)));
            out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return out;
}

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

// Collects six bits a character and puts out a byte whenever eight are there. "TQ==" gives 19 and
// 16, together 1232 in twelve bits; shifted right by four that is 77, the letter M, with four bits
// left over.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text) {
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int bits = 0;
    int padding = 0;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        int value = Base64Value(c);
        // Once a "=" was seen only more padding or white space may follow.
        if (value < 0 || padding > 0) return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(group >> bits));
            // Drops the bits already put out, so the group never holds more than twelve bits.
            group &= (1u << bits) - 1;
        }
    }
    // What is left must be the padding bits of a last, short group.
    if (bits >= 6 || padding > 2) return std::nullopt;
    return out;
}

std::string EncodeBase64(const std::vector<unsigned char>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round for fewer than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int shift : {18, 12, 6, 0}) out.push_back(kBase64[(group >> shift) & 0x3F]);
    }
    // One byte left fills two characters, the second padded with zero bits: 0x4D becomes "TQ==".
    if (i + 1 == bytes.size()) {
        std::uint32_t group = bytes[i] << 16;
        out.push_back(kBase64[(group >> 18) & 0x3F]);
        out.push_back(kBase64[(group >> 12) & 0x3F]);
        out += "==";
    } else if (i + 2 == bytes.size()) {
        std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out.push_back(kBase64[(group >> 18) & 0x3F]);
        out.push_back(kBase64[(group >> 12) & 0x3F]);
        out.push_back(kBase64[(group >> 6) & 0x3F]);
        out.push_back('=');
    }
    return out;
}

// Eighteen digits at most, leading zeros included, so that the value fits 64 bits without an
// overflow check. A lone "-" and a leading "+" are refused.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

namespace {

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // belong to the year before.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // For May 1 the month index is 2, (153 * 2 + 2) / 5 is 61, the days of March and April. The -3
    // is added in unsigned arithmetic and wraps to the right index.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between March 1 of year 0 and
    // 1970-01-01. 2024-05-01 gives 5 * 146097 + 8827 - 719468 = 19844.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Reads exactly `count` digits, no sign. The value may be used only after a true return, since on
// failure it may be unset or partial.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int* value) {
    if (at + count > text.size()) return false;
    *value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

// Hour, minute and second need no lower bound because Digits reads no sign. Second 60 lets a leap
// second through.
bool SaneDate(int month, int day, int hour, int minute, int second) {
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 60;
}

}  // namespace

std::optional<std::int64_t> ParseIsoTime(std::string_view text) {
    int year, month, day, hour, minute, second;
    // The length test comes first because the fixed positions after it are read directly, and
    // SaneDate last because it needs every field filled.
    if (text.size() < 19 || !Digits(text, 0, 4, &year) || text[4] != '-' || !Digits(text, 5, 2, &month) ||
        text[7] != '-' || !Digits(text, 8, 2, &day) || (text[10] != 'T' && text[10] != ' ') ||
        !Digits(text, 11, 2, &hour) || text[13] != ':' || !Digits(text, 14, 2, &minute) || text[16] != ':' ||
        !Digits(text, 17, 2, &second) || !SaneDate(month, day, hour, minute, second)) {
        return std::nullopt;
    }
    std::size_t at = 19;
    int milliseconds = 0;
    if (at < text.size() && text[at] == '.') {
        std::size_t digits = 0;
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Digits past the third are read but dropped: ".1239" counts as 123 milliseconds.
            if (digits < 3) milliseconds = milliseconds * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) return std::nullopt;
        // Scales a short fraction up, so ".5" is 500 milliseconds.
        for (std::size_t k = digits; k < 3; ++k) milliseconds *= 10;
    }
    int offsetMinutes = 0;
    if (at < text.size()) {
        // A zone must end the text; anything after it is refused.
        if (text[at] == 'Z' && at + 1 == text.size()) {
            ++at;
        } else if ((text[at] == '+' || text[at] == '-') && at + 6 == text.size()) {
            int offsetHours, offsetMins;
            if (!Digits(text, at + 1, 2, &offsetHours) || text[at + 3] != ':' ||
                !Digits(text, at + 4, 2, &offsetMins)) {
                return std::nullopt;
            }
            offsetMinutes = (offsetHours * 60 + offsetMins) * (text[at] == '-' ? -1 : 1);
            at = text.size();
        } else {
            return std::nullopt;
        }
    }
    std::int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // The offset is how far the written time is ahead of UTC, so it is taken off: 12:00+02:00 is
    // 10:00 UTC.
    seconds -= offsetMinutes * 60;
    return seconds * 1000 + milliseconds;
}

std::string IsoTimeText(std::int64_t milliseconds) {
    std::int64_t seconds = milliseconds / 1000;
    int fraction = static_cast<int>(milliseconds % 1000);
    // Division rounds toward zero, so times before 1970 need a borrow: -1 becomes second -1 with
    // fraction 999, which is 1969-12-31T23:59:59.999Z.
    if (fraction < 0) {
        fraction += 1000;
        --seconds;
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char text[64];
    if (fraction != 0) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    }
    return text;
}

std::optional<std::int64_t> ParseGammuTime(std::string_view text) {
    int year, month, day, hour, minute, second;
    if (text.size() < 15 || !Digits(text, 0, 4, &year) || !Digits(text, 4, 2, &month) || !Digits(text, 6, 2, &day) ||
        text[8] != 'T' || !Digits(text, 9, 2, &hour) || !Digits(text, 11, 2, &minute) ||
        !Digits(text, 13, 2, &second) || !SaneDate(month, day, hour, minute, second)) {
        return std::nullopt;
    }
    // gammu may add the zone of the time ("+0100"); without one the time is
    // the local time of the machine that made the backup.
    std::string_view zone = text.substr(15);
    std::int64_t seconds = 0;
    if (zone.empty()) {
        seconds = platform::LocalTimeToUnixSeconds(year, month, day, hour, minute, second);
    } else {
        int zoneHours, zoneMinutes;
        if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-') || !Digits(zone, 1, 2, &zoneHours) ||
            !Digits(zone, 3, 2, &zoneMinutes)) {
            return std::nullopt;
        }
        // The sign covers both hours and minutes of the zone: 12:00 with "+0100" is 11:00 UTC.
        seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
                  (zone[0] == '-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
    }
    return seconds * 1000;
}

std::string ReadableDate(std::int64_t milliseconds) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(milliseconds / 1000);
    std::tm parts{};
    localtime_r(&t, &parts);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int hour = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
    char text[80];
    std::snprintf(text, sizeof text, "%s %d, %d %d:%02d:%02d %s", kMonths[parts.tm_mon], parts.tm_mday,
                  parts.tm_year + 1900, hour, parts.tm_min, parts.tm_sec, parts.tm_hour < 12 ? "AM" : "PM");
    return text;
}

namespace {
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;
}  // namespace

// A time before 1970 wraps in the unsigned product and wraps back in the sum, so times from 1601
// on come out right.
std::uint64_t MillisecondsToTicks(std::int64_t milliseconds) {
    return kUnixEpochTicks + static_cast<std::uint64_t>(milliseconds) * 10000;
}

// Both sides are divided before the subtraction, which is then signed and gives a negative result
// for ticks before 1970.
std::int64_t TicksToMilliseconds(std::uint64_t ticks) {
    return static_cast<std::int64_t>(ticks / 10000) - static_cast<std::int64_t>(kUnixEpochTicks / 10000);
}

}  // namespace interchange
