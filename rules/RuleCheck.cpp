#include "rules/RuleCheck.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

constexpr std::u16string_view kActions[] = {u"Backup", u"Blacklist", u"Encrypt", u"Export", u"Forward",
                                            u"Hide",   u"Reply",     u"Store",   u"Tone",   u"Whitelist"};

bool OneOf(std::u16string_view word, std::initializer_list<std::u16string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The method word of `action` and whether it is one the action knows; true
// for actions without a method word.
bool MethodKnown(std::u16string_view action, const RuleFields& texts, std::u16string_view* method) {
    if (action == u"Encrypt") {
        *method = texts[FIELD_DETAILS1];
        return OneOf(*method, {u"Reverse words", u"Other encrypt"});
    }
    *method = texts[FIELD_DETAILS2];
    if (action == u"Store") {
        return OneOf(*method, {u"Immediately after receive", u"Move after read", u"Move after send"});
    }
    if (action == u"Tone") {
        return OneOf(*method, {u"Play once", u"Repat 2 times", u"Repat 5 times", u"Repat 10 times",
                               u"Repat until read"});
    }
    if (action == u"Forward") {
        return OneOf(*method,
                     {u"Original message", u"Sender information", u"Original and Sender info", u"Custom text"});
    }
    return true;
}

}  // namespace

std::vector<std::u16string> RuleFaults(const RuleFields& texts, DWORD profiles, DWORD profileCount) {
    std::vector<std::u16string> faults;
    std::u16string_view action = texts[FIELD_ACTION];
    if (std::find(std::begin(kActions), std::end(kActions), action) == std::end(kActions)) {
        faults.push_back(u"unknown action \"" + std::u16string(action) + u"\"");
    } else if (std::u16string_view method; !MethodKnown(action, texts, &method)) {
        faults.push_back(u"unknown method \"" + std::u16string(method) + u"\" for " + std::u16string(action));
    }
    int criteria = 0;
    for (RuleField field : {FIELD_CATEGORY, FIELD_CONTACT, FIELD_PHONE}) criteria += texts[field].empty() ? 0 : 1;
    if (criteria == 0) faults.emplace_back(u"no criterion");
    if (criteria > 1) faults.emplace_back(u"more than one criterion");
    DWORD existing = profileCount >= 32 ? ~DWORD{0} : (DWORD{1} << profileCount) - 1;
    if ((profiles & existing) == 0) faults.emplace_back(u"in no profile");
    return faults;
}
