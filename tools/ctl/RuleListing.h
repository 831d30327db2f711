// "quillctl rules [--json]": the rules of `Settings\Rules.dat` as the engine
// reads them, each with its position, its line in the file, every field, its
// profile set with the names of those profiles, and the reasons it can never
// act (RuleFaults, a record that does not read as written, a record past the
// table's capacity). A record the loader drops (the file ends inside it) is
// listed without a position.
//
// Plain text, one block per record:
//   rule 0 (line 1): Hide|||555 123|AND||||||||||||
//     profiles 5: General, Meeting
//     cannot act: no criterion
// Line breaks inside a field are shown as "\n", tabs as "\t" and every
// other control character (ESC, CSI, ...) as "\x1b", "\x9b", ..., in the
// fields, the profile names and the reasons alike. With --json, an array of
// objects {"position", "line", "action", "category", "contact", "phone",
// "operator", "content", "details1" ... "details10", "profiles",
// "profile_names": [...], "warnings": [...], "faults": [...]}; "position" is
// null for a dropped record; control characters below U+0020 are written as
// JSON escapes ("\u001b"). A warning (a text cut to 16,000 characters)
// does not flag the rule.
//
// Exit code 0 when no record is flagged (also for a missing or empty file),
// 1 when any is, 2 for wrong arguments.
#pragma once

#include <string>
#include <vector>

namespace control {

int Rules(const std::vector<std::string>& arguments);

}  // namespace control
