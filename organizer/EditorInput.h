// The check every rule editor runs on the texts it is about to put into a
// rule, so that no field breaks its line in `Settings\Rules.dat`
// (rules/RuleFieldText.h).
#pragma once

#include <string>
#include <vector>

// Shown when a text holds "|"; nothing is written.
inline constexpr char16_t FIELD_SEPARATOR_REFUSED[] =
    u"A rule cannot hold the character \"|\". Please remove it.";
// Shown when line breaks were turned into spaces; nothing is written yet, so
// the user sees the text as it will be kept and confirms it again.
inline constexpr char16_t LINE_BREAKS_TURNED_INTO_SPACES[] =
    u"Line breaks cannot be kept in a rule and were turned into spaces. Check the text and press OK again.";

// "" when every text can go into a rule as it is. Otherwise the message to
// show: FIELD_SEPARATOR_REFUSED when a text holds "|" (the texts are left as
// they are), else LINE_BREAKS_TURNED_INTO_SPACES after turning each line
// break of the texts into a space in place.
std::u16string CheckEditorTexts(const std::vector<std::u16string*>& texts);
