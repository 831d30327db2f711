/*
 * Reads the rule file from the disk to list the records its reader complains about, words them as
 * a notice, and copies the file before a save. Each call opens the file anew, so the answer
 * follows the disk and not the rule table. The copying step repeats the check itself and does not
 * depend on the notice having been shown.
 */
#include "organizer/RuleFileCheck.h"

#include <cstdio>

#include "foundation/DataFiles.h"
#include "foundation/LogFile.h"
#include "foundation/Settings.h"
#include "platform/base/Utf.h"
#include "rules/DataFile.h"
#include "rules/RuleFileReader.h"

namespace {

// Binary mode hands over the bytes unchanged, so the kept copy matches the file exactly.
OwnedFile OpenRuleFile() { return MyCreateFile(OutputDir(), u"Settings", u"", u"Rules.dat", u"rb"); }

}  // namespace

std::vector<UnreadableRuleLine> ReadUnreadableRuleLines() {
    std::vector<UnreadableRuleLine> lines;
    OwnedFile file = OpenRuleFile();
    if (!file) return lines;
    RuleFileReader reader(file.get());
    while (!reader.AtEnd()) {
        RuleFileRecord record = reader.Read();
        if (!record.problem.empty()) lines.push_back({record.line, record.problem});
        // Tested after the problem is noted, so a record that breaks off is still listed before
        // reading stops.
        if (!record.complete) break;
    }
    return lines;
}

std::u16string UnreadableRulesNotice(const std::vector<UnreadableRuleLine>& lines) {
    if (lines.empty()) return u"";
    std::u16string notice = u"Some lines of Rules.dat could not be read as written:";
    for (const UnreadableRuleLine& line : lines) {
        notice += u"\nline " + platform::DecimalText(line.line) + u": " + line.problem;
    }
    notice += u"\nThe rules below are as they were read. Before they are saved, the file is kept as ";
    notice += KEPT_RULE_FILE;
    notice += u".";
    return notice;
}

bool KeepUnreadableRuleFile() {
    if (ReadUnreadableRuleLines().empty()) return false;
    std::string content;
    {
        // The inner block closes the file before the copy is written. If this second opening
        // fails, nothing is kept or logged.
        OwnedFile file = OpenRuleFile();
        if (!file) return false;
        char buffer[4096];
        std::size_t read;
        while ((read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, read);
    }
    // The result false does not stop OrganizerSave::Write, which saves the rules either way.
    if (ReplaceDataFile(u"Settings", KEPT_RULE_FILE, content) != ReplaceResult::Replaced) {
        LogText(u"Rules.dat has lines that could not be read, and Settings\\Rules.dat.bak could not be written.");
        return false;
    }
    LogText(u"Rules.dat has lines that could not be read: it is kept as Settings\\Rules.dat.bak before the rules "
            u"are saved.");
    return true;
}
