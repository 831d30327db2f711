/*
 * Defines the dialogs' shared state with its start values: no rule chosen, every rule listed.
 */
#include "organizer/OrganizerState.h"

#include "rules/xRule.h"

std::u16string SelectedPath;
std::u16string SelectionOperation;
std::u16string InitialRuleFilter = u"All Rules";
DWORD EditedRuleIndex = NO_RULE;
std::u16string EditedAction;
bool RuleIsNew = false;
