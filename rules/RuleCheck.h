// Why a rule can never act, as the engine and the rule client would treat
// it: the checks `quillctl rules` makes on a rule file before it is used.
#pragma once

#include <string>
#include <vector>

#include "platform/base/WinTypes.h"
#include "rules/xRule.h"

// The reasons the rule with `texts` and `profiles` can never act, in a fixed
// order; empty when it can. `profileCount` is the number of profiles in the
// profile list (bits past it name no profile). The reasons:
//   unknown action "X"              not one of the ten action words
//   unknown method "X" for Tone     a Store, Tone or Forward Details2, or an
//                                   Encrypt Details1, that no action knows
//   no criterion                    none of Category, Contact, Phone is set
//   more than one criterion         two or three of them are set
//   in no profile                   no bit of an existing profile is set
std::vector<std::u16string> RuleFaults(const RuleFields& texts, DWORD profiles, DWORD profileCount);
