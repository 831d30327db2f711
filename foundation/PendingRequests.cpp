/*
 * Turns a delayed reply or a repeating tone into one mailbox text and back. Each builder adds its
 * fields to a row in a fixed order and the matching parser takes them out by position, so the two
 * must change together. Numbers travel as decimal digits and the entry id as hexadecimal, which
 * keeps them free of the "|" that ends each field. A parser gives nothing unless the field count
 * and the converted fields are right.
 */
#include "foundation/PendingRequests.h"

#include "foundation/Row.h"
#include "foundation/RuleVocabulary.h"
#include "platform/base/Utf.h"

namespace {

// A text of decimal digits only (no sign); nothing otherwise.
std::optional<std::int64_t> NumberOf(std::u16string_view text) {
    // Eighteen digits reach at most 10^18 - 1, which fits a signed 64-bit value, so the loop below
    // cannot overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace

std::u16string PendingReplyText(const PendingReply& reply) {
    xRow row;
    row.AddString(platform::DecimalText(reply.dueMs));
    row.AddString(reply.number);
    row.AddString(reply.text);
    return RowConcat(row);
}

std::u16string ToneRepeatText(const ToneRepeat& tone) {
    xRow row;
    row.AddString(tone.sound);
    row.AddString(tone.repetition);
    row.AddString(HexOf(tone.entryId));
    row.AddString(platform::DecimalText(tone.arrivalMs));
    return RowConcat(row);
}

std::optional<PendingReply> ParsePendingReply(std::u16string_view text) {
    xRow row;
    RowSplit(text, row);
    // RowSplit drops what follows the last "|", so a text cut short, such as "5000|123|Hi", yields
    // two items and is refused here.
    if (row.Count() != 3) return std::nullopt;
    std::optional<std::int64_t> due = NumberOf(row.Item(0));
    if (!due) return std::nullopt;
    return PendingReply{*due, row.Item(1), row.Item(2)};
}

std::optional<ToneRepeat> ParseToneRepeat(std::u16string_view text) {
    xRow row;
    RowSplit(text, row);
    if (row.Count() != 4) return std::nullopt;
    std::optional<std::vector<BYTE>> entryId = BytesOfHex(row.Item(2));
    std::optional<std::int64_t> arrival = NumberOf(row.Item(3));
    // An empty entry id passes, since BytesOfHex gives an empty vector for it, not nothing.
    if (!entryId || !arrival) return std::nullopt;
    return ToneRepeat{row.Item(0), row.Item(1), std::move(*entryId), *arrival};
}

std::u16string HexOf(const std::vector<BYTE>& bytes) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string hex;
    for (BYTE b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

std::optional<std::vector<BYTE>> BytesOfHex(std::u16string_view hex) {
    // An even length keeps hex[i + 1] in range below.
    if (hex.size() % 2 != 0) return std::nullopt;
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]);
        int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return bytes;
}

std::optional<std::int64_t> TonePlays(std::u16string_view repetition) {
    if (repetition == TONE_REPEAT_2_TIMES) return 2;
    if (repetition == TONE_REPEAT_5_TIMES) return 5;
    if (repetition == TONE_REPEAT_10_TIMES) return 10;
    if (repetition == TONE_REPEAT_UNTIL_READ) return PLAYS_UNTIL_READ;
    return std::nullopt;
}
