/*
 * Builds length-limited strings from a message's sender and subject, counting UTF-16 units. The
 * alert and the match row share one scheme: the sender takes the room it needs first and the
 * subject gets what is left. The alert goes through EscapeWithin, which may lengthen a text, and
 * the row through AppendRowPart, which swaps characters one for one. Nothing is kept between
 * calls.
 */
#include "ruleclient/IncomingMessageTexts.h"

#include "foundation/Row.h"
#include "foundation/RuleVocabulary.h"
#include "platform/base/HtmlText.h"
#include "platform/base/Utf.h"

namespace {

// `text` escaped, cut to at most `budget` characters at a whole character or
// character reference.
std::u16string EscapeWithin(std::u16string_view text, std::size_t budget) {
    std::u16string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::u16string_view reference = platform::HtmlReference(text[i]);
        std::size_t width = reference.empty() ? 1 : reference.size();
        bool pair = platform::IsSurrogatePairAt(text, i);
        if (pair) width = 2;
        // Checked before anything is appended, so a reference or pair that would cross the budget
        // is left out whole: with 3 units left, a 5-unit reference ends the text.
        if (escaped.size() + width > budget) break;
        if (!reference.empty()) {
            escaped += reference;
        } else {
            escaped += text.substr(i, pair ? 2 : 1);
            if (pair) ++i;
        }
    }
    return escaped;
}

// Appends `text` with "|" made a space and the row's closing "|".
void AppendRowPart(std::u16string& row, std::u16string_view text) {
    for (char16_t c : text) row += c == u'|' ? u' ' : c;
    row += u'|';
}

}  // namespace

std::u16string AlertText(std::u16string_view sender, std::u16string_view subject) {
    static constexpr std::u16string_view kFrom = u"</p><p>From: ";
    // The comparison keeps the unsigned subtraction from wrapping: a 12-character sender leaves
    // 388 for the subject, one of 400 or more leaves 0.
    std::size_t subjectLimit = sender.size() < ALERT_TEXT_LIMIT ? ALERT_TEXT_LIMIT - sender.size() : 0;
    std::u16string_view cut = platform::CutText(subject, subjectLimit);
    // The sender says who wrote; it keeps its place before the subject's tail.
    std::u16string escapedSender = EscapeWithin(sender, ALERT_REQUEST_LIMIT - kFrom.size());
    // The sender was held to 713 - 13 = 700 characters, so this subtraction cannot go below zero;
    // a sender that fills all 700 leaves no subject.
    std::u16string escapedSubject =
        EscapeWithin(cut, ALERT_REQUEST_LIMIT - kFrom.size() - escapedSender.size());
    std::u16string text = escapedSubject;
    text += kFrom;
    text += escapedSender;
    return text;
}

std::u16string MatchRequestText(std::u16string_view sender, std::u16string_view subject, bool* cut) {
    // RowConcat accepts fewer than LEN_REGISTRY characters; two of them are
    // the closing "|" of the two parts.
    constexpr std::size_t kRoom = LEN_REGISTRY - 1 - 2;
    std::u16string_view senderPart = platform::CutText(sender, kRoom);
    std::u16string_view subjectPart = platform::CutText(subject, kRoom - senderPart.size());
    if (cut != nullptr) *cut = senderPart.size() < sender.size() || subjectPart.size() < subject.size();
    std::u16string row;
    row.reserve(senderPart.size() + subjectPart.size() + 2);
    AppendRowPart(row, senderPart);
    AppendRowPart(row, subjectPart);
    return row;
}

bool ForwardText(std::u16string_view method, std::u16string_view customText, std::u16string_view subject,
                 std::u16string_view sender, std::u16string* text) {
    if (method == FORWARD_CUSTOM_TEXT) {
        *text = customText;
    } else if (method == FORWARD_ORIGINAL) {
        *text = subject;
    } else if (method == FORWARD_SENDER) {
        *text = sender;
    } else if (method == FORWARD_ORIGINAL_AND_SENDER) {
        *text = std::u16string(subject) + u" " + std::u16string(sender);
    } else {
        // The caller's string is left untouched here, so the result must be checked before it is
        // used.
        return false;
    }
    return true;
}

std::u16string ReverseText(std::u16string_view text) {
    std::u16string reversed;
    reversed.reserve(text.size());
    std::size_t i = text.size();
    // i is one past the next unit to copy. A pair is appended in its original order and moves i
    // twice, so "a", a pair and "b" become "b", the same pair and "a".
    while (i > 0) {
        --i;
        if (i > 0 && platform::IsSurrogatePairAt(text, i - 1)) {
            reversed += text[i - 1];
            reversed += text[i];
            --i;
        } else {
            reversed += text[i];
        }
    }
    return reversed;
}
