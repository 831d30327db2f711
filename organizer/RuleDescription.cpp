/*
 * Joins a rule's non-empty criteria into one line; an empty one leaves neither label nor stray
 * space.
 */
#include "organizer/RuleDescription.h"

std::u16string DescribeRule(const xRule& rules, DWORD position, bool withLabels) {
    std::u16string text;
    auto part = [&](std::u16string_view label, const std::u16string& value) {
        if (value.empty()) return;
        if (withLabels) text += label;
        text += value;
        text += u' ';
    };
    part(u"Category: ", rules.Category[position]);
    part(u"Contact: ", rules.Contact[position]);
    part(u"Phone: ", rules.Phone[position]);
    const std::u16string& content = rules.Content[position];
    // The part before already ended in a space, so the operator adds only the one after it.
    if (!text.empty() && !content.empty()) text += rules.Operator[position] + u" ";
    // This also applies to a rule without any criteria, which reads just "Content: ".
    if (text.empty() && withLabels) text += u"Content: ";
    if (!content.empty()) text += u"\"" + content + u"\"";
    return text;
}
