// Texts and values that the organizer's dialogs hand to each other. The
// organizer runs its windows on one thread; these are read and written only
// there.
#pragma once

#include <string>

#include "platform/base/WinTypes.h"

// Where the folder picker, the directory picker and the tone chooser leave
// the path the user chose ("" when nothing was chosen).
extern std::u16string SelectedPath;

// The operation a "by Selection" command hands to the message selection
// dialog: "Hide", "Unhide", "Backup" or "Export".
extern std::u16string SelectionOperation;

// The action filter the rule organizer opens with: "All Rules" at start, set
// by the icon menu's rule items to their caption.
extern std::u16string InitialRuleFilter;

// The rule being edited: its position in the rule table, its action word, and
// whether the editors created it (Cancel then removes it again).
extern DWORD EditedRuleIndex;
extern std::u16string EditedAction;
extern bool RuleIsNew;
