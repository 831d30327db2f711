// Feeds arbitrary bytes to the rule file reader. The reader must stay within
// its limits (fifty rules, 4,999 characters a field), end only with the
// table's own overflow report, and whatever it reads must be written back and
// read again unchanged (a "|" never reaches a field, so the writer's mend
// changes nothing; rules/RuleFieldText.h).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "rules/fuzz/FuzzDevice.h"
#include "rules/RuleFieldText.h"
#include "rules/xRule.h"

namespace {

std::unique_ptr<xRule> LoadRules(std::string_view bytes) {
    quillfuzz::WriteSettingsFile(u"Rules.dat", bytes);
    try {
        return std::make_unique<xRule>();
    } catch (const quillfuzz::FatalErrorRaised& raised) {
        if (raised.text != u"MAX_RULE exeed!" || raised.place != u"xRule::Load") std::abort();
        return nullptr;
    }
}

void CheckLimits(const xRule& rules) {
    if (rules.Count > MAX_RULE) std::abort();
    for (DWORD position = 0; position < MAX_RULE; ++position) {
        for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
            const std::u16string& text = rules.Field(position, field);
            if (text.size() >= LEN_FIELD) std::abort();
            if (text.find(u'|') != std::u16string::npos) std::abort();
            if (position >= rules.Count && !text.empty()) std::abort();
        }
        if (position < rules.Count && rules.Id[position] != position) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillfuzz::SetUpDevice();
    std::unique_ptr<xRule> first = LoadRules(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first) return 0;
    CheckLimits(*first);

    std::string written = first->FileText();
    std::unique_ptr<xRule> second = LoadRules(written);
    if (!second || second->Count != first->Count) std::abort();
    for (DWORD position = 0; position < first->Count; ++position) {
        for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
            if (second->Field(position, field) != MendRuleField(first->Field(position, field))) std::abort();
        }
        if (second->Profiles[position] != first->Profiles[position]) std::abort();
    }
    if (second->FileText() != written) std::abort();
    return 0;
}
