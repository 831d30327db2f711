/*
 * Decides from number texts, times and one setting whether an automatic answer may go out and how
 * long it waits. CheckReplyNumber builds on DialableDigits, while SameNumber compares phone keys
 * and falls back on the text. ReplyInterval alone reads the registry, and it gives seconds, the
 * unit AnsweredRecently expects.
 */
#include "ruleclient/LoopGuard.h"

#include "foundation/PhoneKey.h"
#include "platform/device/Registry.h"

namespace {

constexpr char16_t kSettingsKey[] = u"SOFTWARE\\Apps\\Quillmoor";

bool IsSeparator(char16_t c) { return c == u' ' || c == u'-' || c == u'.' || c == u'(' || c == u')'; }

// The number with separators left out, whatever else it holds.
std::u16string WithoutSeparators(std::u16string_view number) {
    std::u16string kept;
    for (char16_t c : number) {
        if (!IsSeparator(c)) kept += c;
    }
    return kept;
}

}  // namespace

std::optional<std::u16string> DialableDigits(std::u16string_view number) {
    std::u16string kept = WithoutSeparators(number);
    std::size_t first = !kept.empty() && kept[0] == u'+' ? 1 : 0;
    // Catches both an empty text and a lone "+", where first is 1 and nothing follows it.
    if (kept.size() == first) return std::nullopt;
    for (std::size_t i = first; i < kept.size(); ++i) {
        if (kept[i] < u'0' || kept[i] > u'9') return std::nullopt;
    }
    return kept;
}

ReplyRefusal CheckReplyNumber(std::u16string_view number) {
    std::optional<std::u16string> digits = DialableDigits(number);
    if (!digits) return ReplyRefusal::NotDialable;
    // The "+" is not counted as a digit: "+12345" has 5 and is a short code, "123456" has 6 and
    // passes.
    std::size_t count = digits->size() - (digits->front() == u'+' ? 1 : 0);
    return count <= SHORT_CODE_DIGITS ? ReplyRefusal::ShortCode : ReplyRefusal::None;
}

bool AnsweredRecently(std::optional<std::int64_t> lastMs, std::int64_t nowMs, DWORD intervalSeconds) {
    if (!lastMs || intervalSeconds == 0) return false;
    std::int64_t elapsed = nowMs - *lastMs;
    // Widened before multiplying, because a 32-bit product would wrap above 4294967 seconds. With
    // an interval of 3600, 3599999 ms is still recent and 3600000 ms is not.
    return elapsed < static_cast<std::int64_t>(intervalSeconds) * 1000;
}

bool SameNumber(std::u16string_view a, std::u16string_view b) {
    std::uint64_t keyA = PhoneKey(a, 1);
    std::uint64_t keyB = PhoneKey(b, 1);
    // Key 0 stands for every address without digits: those are told apart
    // by their text.
    if (keyA == 0 || keyB == 0) return keyA == keyB && WithoutSeparators(a) == WithoutSeparators(b);
    return keyA == keyB;
}

std::optional<std::int64_t> ReplyDelaySeconds(std::u16string_view details2) {
    // The editor keeps at most 9 characters, so a whole number fits.
    if (details2.empty() || details2.size() > 9) return std::nullopt;
    std::int64_t seconds = 0;
    for (char16_t c : details2) {
        if (c < u'0' || c > u'9') return std::nullopt;
        seconds = seconds * 10 + (c - u'0');
    }
    // Leading zeros do no harm: "090" gives 90, while "000" ends here as no delay.
    if (seconds == 0) return std::nullopt;
    return seconds;
}

DWORD ReplyInterval() {
    DWORD seconds = DEFAULT_REPLY_INTERVAL;
    if (!platform::ReadRegistryNumber(HKEY_LOCAL_MACHINE, kSettingsKey, REPLY_INTERVAL, &seconds)) {
        return DEFAULT_REPLY_INTERVAL;
    }
    return seconds;
}
