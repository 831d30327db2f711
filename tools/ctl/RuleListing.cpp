/*
 * Lists the records of Rules.dat together with the reasons why a rule can never act. Rules loads
 * the profile list, has ReadRules gather every record into a ListedRule, and then prints each one
 * through PrintPlain or collects it through Json. The file is read directly, without a request to
 * the engine. Faults decide the exit code, while a record's warning is only shown.
 */
#include "tools/ctl/RuleListing.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "foundation/DataFiles.h"
#include "foundation/Settings.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "rules/RuleCheck.h"
#include "rules/RuleFileReader.h"
#include "rules/xProfile.h"
#include "tools/device/CommandLine.h"
#include "tools/device/ToolErrors.h"

namespace control {
namespace {

// Indexed by field number alongside record.texts, so the order must match that of the fields:
// swapping two names would label the values wrongly in the JSON. A name too few would still
// compile and leave a null pointer as key.
constexpr const char* kFieldNames[RULE_FIELDS] = {
    "action",   "category", "contact",  "phone",    "operator", "content",  "details1", "details2",
    "details3", "details4", "details5", "details6", "details7", "details8", "details9", "details10",
};

// One record as listed: where it is, what it holds and what is wrong with it.
struct ListedRule {
    std::optional<DWORD> position;  // none for a record the loader drops
    RuleFileRecord record;
    std::vector<std::string> profileNames;
    std::vector<std::u16string> faults;
};

std::vector<ListedRule> ReadRules(const xProfile& profileList) {
    std::vector<ListedRule> listed;
    OwnedFile file = MyCreateFile(OutputDir(), u"Settings", u"", u"Rules.dat", u"r");
    // Without the file the list is empty: plain output prints nothing, --json an empty array, and
    // the exit code is 0.
    if (!file) return listed;
    RuleFileReader reader(file.get());
    DWORD position = 0;
    while (!reader.AtEnd()) {
        ListedRule rule;
        rule.record = reader.Read();
        // Noted before the test for completeness, so that a dropped record carries its reason too.
        if (!rule.record.problem.empty()) rule.faults.push_back(u"unreadable line: " + rule.record.problem);
        if (rule.record.complete) {
            rule.position = position;
            // Positions count from 0 and only over complete records, so with a limit of 50 the
            // rule at position 49 is the last to pass and the one at 50 is the first flagged.
            if (position >= MAX_RULE) rule.faults.emplace_back(u"more than 50 rules: the engine ends (MAX_RULE exeed!)");
            RuleFields texts;
            for (std::size_t field = 0; field < RULE_FIELDS; ++field) texts[field] = rule.record.texts[field];
            for (std::u16string& fault : RuleFaults(texts, rule.record.profiles, profileList.Count())) {
                rule.faults.push_back(std::move(fault));
            }
            // Bit n of the mask stands for profile n, so a mask of 5 names profiles 0 and 2. The
            // bound of 32 keeps the shift within the width of a 32-bit mask.
            for (DWORD profile = 0; profile < profileList.Count() && profile < 32; ++profile) {
                if ((rule.record.profiles >> profile) & 1) {
                    rule.profileNames.push_back(platform::ToUtf8(profileList.Name(profile)));
                }
            }
            ++position;
        }
        listed.push_back(std::move(rule));
        // An incomplete record ends the listing but is itself listed, as the last entry and the
        // only one without a position. It is looked up in the list because rule has just been
        // moved from.
        if (!listed.back().record.complete) break;
    }
    return listed;
}

// `text` on one line and safe to print on a terminal: line feeds, carriage
// returns and tabs as "\n", "\r" and "\t", every other control character
// (U+0000 to U+001F, U+007F to U+009F, among them ESC and CSI) as "\x" and
// its two hex digits, so that a rule file cannot move the cursor, recolour
// or retitle the terminal that lists it. Printable text, of any script,
// stays as it is.
std::string OneLine(std::u16string_view text) {
    std::u16string shown;
    for (char16_t c : text) {
        if (c == u'\n') {
            shown += u"\\n";
        } else if (c == u'\r') {
            shown += u"\\r";
        } else if (c == u'\t') {
            shown += u"\\t";
        } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
            // Two digits are enough, since this branch takes no value above 0x9f: ESC, 0x1b,
            // splits into 1 and b and becomes "\x1b".
            static constexpr char16_t kHex[] = u"0123456789abcdef";
            shown += u"\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 0xf];
        } else {
            shown += c;
        }
    }
    return platform::ToUtf8(shown);
}

void PrintPlain(const ListedRule& rule) {
    const RuleFileRecord& record = rule.record;
    if (!rule.position) {
        std::printf("dropped (line %lu)\n", static_cast<unsigned long>(record.line));
    } else {
        std::string fields;
        for (const std::u16string& text : record.texts) fields += OneLine(text) + "|";
        std::printf("rule %lu (line %lu): %s\n", static_cast<unsigned long>(*rule.position),
                    static_cast<unsigned long>(record.line), fields.c_str());
        std::string names;
        for (const std::string& name : rule.profileNames) {
            // The names are kept as UTF-8 for the JSON, so they go back to UTF-16 here for OneLine
            // to escape.
            names += (names.empty() ? "" : ", ") + OneLine(platform::FromUtf8(name));
        }
        // The number is the raw mask. A bit beyond the existing profiles shows in it but adds no
        // name, so a nonzero number can stand beside "none".
        std::printf("  profiles %lu: %s\n", static_cast<unsigned long>(record.profiles),
                    names.empty() ? "none" : names.c_str());
    }
    if (!record.warning.empty()) std::printf("  warning: %s\n", OneLine(record.warning).c_str());
    for (const std::u16string& fault : rule.faults) std::printf("  cannot act: %s\n", OneLine(fault).c_str());
}

platform::Json Json(const ListedRule& rule) {
    const RuleFileRecord& record = rule.record;
    // A dropped record gets a null position but, unlike in the plain listing, still shows its
    // fields.
    platform::Json json = {{"position", rule.position ? platform::Json(*rule.position) : platform::Json()},
                           {"line", record.line}};
    for (std::size_t field = 0; field < RULE_FIELDS; ++field) {
        json[kFieldNames[field]] = platform::ToUtf8(record.texts[field]);
    }
    json["profiles"] = record.profiles;
    json["profile_names"] = rule.profileNames;
    // Created even when there is nothing to add, so that a reader of the JSON finds the key in
    // every object.
    json["warnings"] = platform::Json::array();
    if (!record.warning.empty()) json["warnings"].push_back(platform::ToUtf8(record.warning));
    json["faults"] = platform::Json::array();
    for (const std::u16string& fault : rule.faults) json["faults"].push_back(platform::ToUtf8(fault));
    return json;
}

}  // namespace

int Rules(const std::vector<std::string>& arguments) {
    devicetools::CommandLine line(arguments, {}, {"--json"});
    if (!line.Valid() || !line.Positional().empty()) {
        std::string why = !line.Valid() ? line.Error() : "unexpected " + line.Positional()[0];
        return devicetools::ReportError("quillctl", why + " (usage: quillctl rules [--json])", 2);
    }
    bool json = line.Has("--json");
    xProfile profileList;
    std::vector<ListedRule> listed = ReadRules(profileList);
    bool flagged = false;
    platform::Json array = platform::Json::array();
    for (const ListedRule& rule : listed) {
        // One fault in any record is enough for exit code 1, and the loop still goes on to list
        // the rest.
        flagged = flagged || !rule.faults.empty();
        if (json) {
            array.push_back(Json(rule));
        } else {
            PrintPlain(rule);
        }
    }
    if (json) std::printf("%s\n", platform::JsonLine(array).c_str());
    return flagged ? 1 : 0;
}

}  // namespace control
