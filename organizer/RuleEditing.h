// EditRule: the single entry to the rule editors. It opens the criteria
// dialog for the actions without parameters (Backup, Blacklist, Export, Hide,
// Whitelist) and the action dialog of Encrypt, Forward, Reply, Store and Tone,
// whose opening runs the criteria dialog first for a new rule.
//
// The editors' rules live in CriteriaEditor and ActionEditor; what shows them
// is a RuleEditorViews: the Qt dialogs in the program, a script in tests. The
// outcome is left in the organizer's EditedRuleIndex (OrganizerState.h):
// the position of the rule created or edited, NO_RULE when a new rule was
// abandoned.
#pragma once

#include <string_view>

#include "platform/base/WinTypes.h"
#include "rules/xRule.h"

class CriteriaEditor;
class ActionEditor;

class RuleEditorViews {
public:
    virtual ~RuleEditorViews() = default;
    // Shows `editor` modally until the user closes it: OK (CriteriaEditor::Ok
    // answered "") or Cancel.
    virtual void RunCriteria(CriteriaEditor& editor) = 0;
    // Shows `editor` modally until the user closes it: OK (ActionEditor::Ok
    // answered "") or Cancel (ActionEditor::Cancel).
    virtual void RunAction(ActionEditor& editor) = 0;
};

// Whether `action` is edited by the criteria dialog alone.
bool HasCriteriaOnly(std::u16string_view action);

// Sets EditedAction and opens the editor of `action` for the rule at
// `position`, or for a new rule when it is NO_RULE. Any other action word
// opens nothing and leaves EditedRuleIndex as it was.
void EditRule(RuleEditorViews& views, xRule& rules, std::u16string_view action, DWORD position);
