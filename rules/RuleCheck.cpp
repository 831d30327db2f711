/*
 * Collects the reasons a rule cannot act by comparing its words with the shared vocabulary and its
 * profile bits with the profiles that exist. The checks for action, criterion and profile are
 * independent, so one rule can return several faults.
 */
#include "rules/RuleCheck.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>

#include "foundation/RuleVocabulary.h"

namespace {

bool OneOf(std::u16string_view word, std::span<const std::u16string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The method word of `action` and whether it is one the action knows; true
// for actions without a method word.
bool MethodKnown(std::u16string_view action, const RuleFields& texts, std::u16string_view* method) {
    // Encrypt keeps its method word in Details1, the other actions in Details2.
    if (action == ACTION_ENCRYPT) {
        *method = texts[FIELD_DETAILS1];
        return OneOf(*method, ENCRYPT_METHODS);
    }
    *method = texts[FIELD_DETAILS2];
    if (action == ACTION_STORE) return OneOf(*method, STORE_METHODS);
    if (action == ACTION_TONE) return OneOf(*method, TONE_REPETITIONS);
    if (action == ACTION_FORWARD) return OneOf(*method, FORWARD_METHODS);
    return true;
}

}  // namespace

std::vector<std::u16string> RuleFaults(const RuleFields& texts, DWORD profiles, DWORD profileCount) {
    std::vector<std::u16string> faults;
    std::u16string_view action = texts[FIELD_ACTION];
    // The method is checked only for a known action, because the action decides which field and
    // which word list apply.
    if (!OneOf(action, RULE_ACTIONS)) {
        faults.push_back(u"unknown action \"" + std::u16string(action) + u"\"");
    } else if (std::u16string_view method; !MethodKnown(action, texts, &method)) {
        faults.push_back(u"unknown method \"" + std::u16string(method) + u"\" for " + std::u16string(action));
    }
    int criteria = 0;
    for (RuleField field : {FIELD_CATEGORY, FIELD_CONTACT, FIELD_PHONE}) criteria += texts[field].empty() ? 0 : 1;
    if (criteria == 0) faults.emplace_back(u"no criterion");
    if (criteria > 1) faults.emplace_back(u"more than one criterion");
    // Three profiles give the mask 7, so a rule with only bit 8 set is in no profile. From 32 on
    // the mask is set directly, because shifting a 32-bit value by 32 is undefined. With no
    // profiles the mask is 0 and every rule gets this fault.
    DWORD existing = profileCount >= 32 ? ~DWORD{0} : (DWORD{1} << profileCount) - 1;
    if ((profiles & existing) == 0) faults.emplace_back(u"in no profile");
    return faults;
}
