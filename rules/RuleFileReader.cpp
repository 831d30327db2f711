/*
 * Splits the rule file into records and describes the first thing that looks wrong in each. Read
 * takes sixteen texts and then the rest of the line, and keeps the texts and the number even when
 * it reports a problem. The constructor must have skipped the byte-order mark first, and line_
 * carries the line count from one record to the next.
 */
#include "rules/RuleFileReader.h"

#include <limits>
#include <string_view>

#include "platform/base/Utf.h"
#include "rules/DataFile.h"

namespace {

// Leading decimal digits of `text`; 0 without digits, the largest value when
// the digits do not fit.
DWORD LeadingNumber(std::u16string_view text) {
    std::uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
        // Checked after each digit, so the 64-bit value cannot overflow however many digits
        // follow.
        if (value > std::numeric_limits<DWORD>::max()) return std::numeric_limits<DWORD>::max();
    }
    return static_cast<DWORD>(value);
}

bool IsNumber(std::u16string_view text) {
    // An empty profile field is therefore reported as a problem, although LeadingNumber reads it
    // as 0.
    if (text.empty()) return false;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
    }
    return true;
}


}  // namespace

RuleFileReader::RuleFileReader(std::FILE* file) : file_(file) { SkipByteOrderMark(file_); }

bool RuleFileReader::AtEnd() const { return AtEndOfFile(file_); }

RuleFileRecord RuleFileReader::Read(std::size_t capacity) {
    RuleFileRecord record;
    record.line = line_;
    std::size_t lineFeeds = 0;
    // The "|" read before the record's first line feed.
    std::size_t barsOnFirstLine = 0;
    for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
        bool cut = false;
        bool delimited = ReadDelimited(file_, record.texts[field], '|', capacity, &lineFeeds, &cut);
        // Only the first cut text is named in the warning.
        if (cut && record.warning.empty()) {
            record.warning = u"the text of field " + platform::DecimalText(field) + u" is cut to " + platform::DecimalText(capacity - 1) +
                             u" characters";
        }
        if (!delimited) {
            line_ += static_cast<DWORD>(lineFeeds);
            // The index of the unfinished field equals the number of "|" already read.
            record.problem = u"the file ends after " + platform::DecimalText(field) + u" \"|\" of 16";
            return record;
        }
        // `lineFeeds` already includes those inside this text, so a "|" after a line break is not
        // counted.
        if (lineFeeds == 0) ++barsOnFirstLine;
    }
    record.complete = true;
    std::u16string rest;
    ReadDelimited(file_, rest, '\n', capacity);
    line_ += static_cast<DWORD>(lineFeeds) + 1;
    record.profiles = LeadingNumber(rest);

    // A file edited elsewhere may end its lines with a carriage return too.
    std::u16string_view number(rest);
    if (!number.empty() && number.back() == u'\r') number.remove_suffix(1);
    // A multi-line text is no fault in itself: if the record still ends in a plain number, it
    // returns here without a problem.
    if (IsNumber(number)) return record;
    std::size_t extraBars = 0;
    for (char16_t c : number) extraBars += c == u'|' ? 1 : 0;
    // With only 14 "|" on its line, the fifteenth text runs on into the next record and
    // `barsOnFirstLine` stays at 14.
    if (lineFeeds > 0) {
        // The texts ran into the next line: the record's own line was short.
        record.problem = platform::DecimalText(barsOnFirstLine) + u" \"|\" on the line where 16 are expected";
    } else if (extraBars > 0) {
        // The sixteen texts took one "|" each, so a rest such as "x|3" makes 17.
        record.problem = platform::DecimalText(RULE_FIELDS + extraBars) + u" \"|\" where 16 are expected";
    } else {
        record.problem = u"the profile field \"" + std::u16string(number) + u"\" is not a number";
    }
    return record;
}
