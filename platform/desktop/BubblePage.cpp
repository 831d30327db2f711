/*
 * Turns a bubble's page into plain text and buttons in one pass from left to right. Text between
 * tags is decoded and appended, paragraph and break tags append a line feed, and button inputs are
 * collected with their attributes. References are decoded after the page has been split at "<" and
 * ">", so a "<" that came from "&lt;" cannot begin a tag. The gathered text is trimmed line by
 * line at the end. The other two functions serve the sender: one escapes a body for a server that
 * reads markup, the other turns a button's name into its command number.
 */
#include "platform/desktop/BubblePage.h"

#include <cctype>
#include <cstdint>

#include "platform/base/HtmlText.h"
#include "platform/base/Utf.h"

namespace platform {
namespace {

constexpr char16_t kNoBreakSpace = 0x00A0;

struct Entity {
    std::u16string_view name;
    char16_t character;
};
constexpr Entity kEntities[] = {
    {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", kNoBreakSpace},
};

// Changes ASCII letters only and keeps the length, so an offset found in a lowered copy also fits
// the original text.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

std::u16string Lowered(std::u16string_view text) {
    std::u16string lowered(text);
    for (char16_t& c : lowered) c = Lower(c);
    return lowered;
}

// Decodes the reference at text[at] ('&') into `out`; returns the length it
// took, or 0 when it is no reference (the '&' is then a character).
std::size_t DecodeReference(std::u16string_view text, std::size_t at, std::u16string& out) {
    // The distance limit leaves at most nine characters between "&" and ";". That is eight decimal
    // or seven hexadecimal digits, so `code` below cannot overflow 32 bits.
    std::size_t semicolon = text.find(u';', at);
    if (semicolon == std::u16string_view::npos || semicolon - at > 10) return 0;
    std::u16string_view name = text.substr(at + 1, semicolon - at - 1);
    if (name.size() >= 2 && name[0] == u'#') {
        bool hex = Lower(name[1]) == u'x';
        std::u16string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) return 0;
        std::uint32_t code = 0;
        for (char16_t c : digits) {
            int digit = c >= u'0' && c <= u'9' ? c - u'0'
                        : hex && Lower(c) >= u'a' && Lower(c) <= u'f' ? Lower(c) - u'a' + 10
                                                                        : -1;
            if (digit < 0) return 0;
            // "&#39;" gives 3, then 39, the apostrophe; "&#x27;" gives 2, then 2 * 16 + 7 = 39 as
            // well.
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        // "&#0;" stands for no character a page can show.
        AppendUtf16(out, code == 0 ? kReplacementCharacter : code);
        return semicolon - at + 1;
    }
    // Names are compared with their case, so "&AMP;" is no reference and stays as written.
    for (const Entity& entity : kEntities) {
        if (entity.name == name) {
            out += entity.character;
            return semicolon - at + 1;
        }
    }
    return 0;
}

// The output is not decoded again: "&amp;lt;" becomes the text "&lt;", not "<".
std::u16string Decoded(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t taken = text[i] == u'&' ? DecodeReference(text, i, out) : 0;
        if (taken == 0) {
            out += text[i];
        } else {
            // The loop's own ++i takes the last character: for "&lt;" (4 taken) i moves by 3 here
            // and by 1 there.
            i += taken - 1;
        }
    }
    return out;
}

// The no-break space counts as blank, so a line holding just "&nbsp;" is dropped by TidyLines.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == kNoBreakSpace; }

// The value of attribute `name` in a tag's inside ("input type=button
// name='cmd:11' value='Reply'"), quoted or not; "" when missing.
std::u16string Attribute(std::u16string_view tag, std::u16string_view name) {
    // The search runs on the lowered copy, so `name` must be given in lower case; the value is cut
    // from `tag` and keeps its case.
    std::u16string lowered = Lowered(tag);
    std::size_t at = 0;
    while ((at = lowered.find(name, at)) != std::u16string::npos) {
        // A blank must stand before the name and "=" directly after it; otherwise "name" would
        // also match inside "data-name=".
        bool startsWord = at > 0 && IsBlank(lowered[at - 1]);
        std::size_t equals = at + name.size();
        if (!startsWord || equals >= lowered.size() || lowered[equals] != u'=') {
            at = equals;
            continue;
        }
        std::size_t start = equals + 1;
        if (start < tag.size() && (tag[start] == u'\'' || tag[start] == u'"')) {
            std::size_t end = tag.find(tag[start], start + 1);
            // Without a closing quote the value runs to the end of the tag.
            return Decoded(tag.substr(start + 1, end == std::u16string_view::npos ? end : end - start - 1));
        }
        std::size_t end = start;
        while (end < tag.size() && !IsBlank(tag[end])) ++end;
        return Decoded(tag.substr(start, end - start));
    }
    return u"";
}

// The tag's name in lower case, with a leading "/" for a closing tag.
std::u16string TagName(std::u16string_view tag) {
    // Stopping at "/" makes "br/" read as "br". A closing tag stops at once with end 0 and is read
    // again below with its slash, as "/p".
    std::size_t end = 0;
    while (end < tag.size() && !IsBlank(tag[end]) && tag[end] != u'/' ) ++end;
    if (end == 0 && !tag.empty() && tag[0] == u'/') {
        end = 1;
        while (end < tag.size() && !IsBlank(tag[end])) ++end;
    }
    return Lowered(tag.substr(0, end));
}

// Lines trimmed, blank lines dropped.
std::u16string TidyLines(std::u16string_view text) {
    std::u16string tidy;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && IsBlank(text[first])) ++first;
        while (last > first && IsBlank(text[last - 1])) --last;
        if (last > first) {
            // The feed goes before each kept line but the first, so the result neither begins nor
            // ends with one.
            if (!tidy.empty()) tidy += u'\n';
            tidy.append(text.substr(first, last - first));
        }
        start = end + 1;
    }
    return tidy;
}

}  // namespace

BubbleText ReadBubblePage(std::u16string_view html) {
    BubbleText bubble;
    std::u16string text;
    std::size_t i = 0;
    while (i < html.size()) {
        if (html[i] != u'<') {
            std::size_t next = html.find(u'<', i);
            if (next == std::u16string_view::npos) next = html.size();
            // Decoding comes before the replacement below, so a line feed written as "&#10;"
            // becomes a space too.
            std::u16string piece = Decoded(html.substr(i, next - i));
            // Line feeds in the page's source are spaces; only tags break lines.
            for (char16_t& c : piece) {
                if (c == u'\n' || c == u'\r') c = u' ';
            }
            text += piece;
            i = next;
            continue;
        }
        std::size_t close = html.find(u'>', i);
        if (close == std::u16string_view::npos) break;  // an unfinished tag shows nothing
        std::u16string_view tag = html.substr(i + 1, close - i - 1);
        std::u16string name = TagName(tag);
        // Opening and closing tags both break the line: "<p>a</p><p>b</p>" gathers "\na\n\nb\n",
        // which TidyLines reduces to "a\nb".
        if (name == u"p" || name == u"/p" || name == u"br" || name == u"div" || name == u"/div") {
            text += u'\n';
        } else if (name == u"input") {
            std::u16string type = Lowered(Attribute(tag, u"type"));
            if (type == u"button" || type == u"submit") {
                bubble.buttons.push_back({Attribute(tag, u"name"), Attribute(tag, u"value")});
            }
        }
        i = close + 1;
    }
    bubble.body = TidyLines(text);
    return bubble;
}

std::u16string EscapeBodyMarkup(std::u16string_view text) {
    std::u16string escaped;
    for (char16_t c : text) {
        // Quotes stay as they are: the body has no attribute they could end.
        std::u16string_view reference = c == u'"' || c == u'\'' ? std::u16string_view() : HtmlReference(c);
        if (reference.empty()) {
            escaped += c;
        } else {
            escaped += reference;
        }
    }
    return escaped;
}

int BubbleButtonCommand(std::u16string_view name) {
    constexpr std::u16string_view kPrefix = u"cmd:";
    // At least one and at most five digits may follow the prefix, which keeps `command` at 99999
    // or less, well inside an int.
    if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 5 || name.substr(0, 4) != kPrefix) {
        return -1;
    }
    int command = 0;
    for (char16_t c : name.substr(kPrefix.size())) {
        if (c < u'0' || c > u'9') return -1;
        command = command * 10 + (c - u'0');
    }
    // Five digits can still exceed the range: "cmd:65536" passes the length check and is refused
    // here.
    return command <= 0xFFFF ? command : -1;
}

}  // namespace platform
