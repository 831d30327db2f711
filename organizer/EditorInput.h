// The check every rule editor runs on the texts it is about to put into a
// rule, so that every field reads back from `Settings\Rules.dat` as written
// (rules/RuleFieldText.h).
#pragma once

#include <string>
#include <vector>

// Shown when a text holds "|"; nothing is written.
inline constexpr char16_t FIELD_SEPARATOR_REFUSED[] =
    u"A rule cannot hold the character \"|\". Please remove it.";

// "" when every text can go into a rule as it is; FIELD_SEPARATOR_REFUSED
// when one holds "|". Line breaks are kept (a multi-line reply text).
std::u16string CheckEditorTexts(const std::vector<const std::u16string*>& texts);
