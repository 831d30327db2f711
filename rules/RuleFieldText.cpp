/*
 * Finds the field separator in a text and replaces it in a copy of the same length.
 */
#include "rules/RuleFieldText.h"

bool HoldsFieldSeparator(std::u16string_view text) { return text.find(u'|') != std::u16string_view::npos; }

std::u16string MendRuleField(std::u16string_view text) {
    std::u16string result(text);
    for (char16_t& c : result) {
        if (c == u'|') c = u'/';
    }
    return result;
}
