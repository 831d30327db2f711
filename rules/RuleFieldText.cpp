#include "rules/RuleFieldText.h"

bool HoldsFieldSeparator(std::u16string_view text) { return text.find(u'|') != std::u16string_view::npos; }

bool HoldsLineBreak(std::u16string_view text) { return text.find_first_of(u"\r\n") != std::u16string_view::npos; }

std::u16string LineBreaksToSpaces(std::u16string_view text) {
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;  // the pair gives one space
        result += (c == u'\r' || c == u'\n') ? u' ' : c;
    }
    return result;
}

std::u16string MendRuleField(std::u16string_view text) {
    std::u16string result = LineBreaksToSpaces(text);
    for (char16_t& c : result) {
        if (c == u'|') c = u'/';
    }
    return result;
}
