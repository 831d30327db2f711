/*
 * Reverses the subject and body of a message copy in memory, then stores both through one SetMAPI
 * call at the end.
 */
#include "ruleclient/EncryptMessage.h"

#include <cstring>
#include <vector>

#include "foundation/RuleVocabulary.h"
#include "ruleclient/IncomingMessageTexts.h"

namespace {

// The body's UTF-16 code units reversed in place, its length in bytes kept.
std::vector<BYTE> ReversedBody(std::span<const BYTE> body) {
    std::u16string text(body.size() / 2, u'\0');
    std::memcpy(text.data(), body.data(), text.size() * 2);
    std::u16string reversed = ReverseText(text);
    // Starting from the original bytes keeps an odd last byte: of 5 bytes, 2 units are reversed
    // and the fifth stays in place.
    std::vector<BYTE> bytes(body.begin(), body.end());
    std::memcpy(bytes.data(), reversed.data(), reversed.size() * 2);
    return bytes;
}

}  // namespace

int EncryptMessage(const xRow& rule, qMsg& copy) {
    if (rule.Item(1) != ENCRYPT_REVERSE_WORDS) return 0;
    if (copy.Subject().has_value() && !copy.Subject()->empty()) copy.SetSubject(ReverseText(*copy.Subject()));
    if (copy.BodyLength() != 0) copy.SetBody(ReversedBody(copy.Body()));
    copy.SetMAPI();
    return 0;
}
