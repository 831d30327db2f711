// The lines of `Settings\Rules.dat` that the rule table could not read as
// they were written (a hand edit with a "|" too few or too many, a profile
// set that is no number): the table keeps such a record as it read it, which
// may have swallowed the next rule, and the organizer's next save would make
// that for good. So the rule organizer says which lines they are when it
// opens, and the file is kept beside itself before the organizer saves over
// it.
#pragma once

#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

// Where the unreadable rule file is kept before a save, beside it.
inline constexpr char16_t KEPT_RULE_FILE[] = u"Rules.dat.bak";

struct UnreadableRuleLine {
    DWORD line;            // from 1
    std::u16string problem;  // as RuleFileReader says it
};

// The unreadable lines of the rule file as it is on the disk now (none when
// it is missing).
std::vector<UnreadableRuleLine> ReadUnreadableRuleLines();

// What the rule organizer shows about `lines`: "" for none, else one text
// naming each line and its problem and where the file will be kept.
std::u16string UnreadableRulesNotice(const std::vector<UnreadableRuleLine>& lines);

// Called before the organizer saves the rule table: when the file on the
// disk has unreadable lines, it is copied to Settings\Rules.dat.bak
// (replacing an older copy) and the log says so. Returns whether it was
// kept; a copy that cannot be written is logged and the save goes on.
bool KeepUnreadableRuleFile();
