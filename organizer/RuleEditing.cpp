/*
 * Picks the editor for an action word and runs it through the views. The editor is a local object,
 * so a view must not keep it after its modal call returns.
 */
#include "organizer/RuleEditing.h"

#include <array>

#include "foundation/RuleVocabulary.h"
#include "organizer/ActionEditor.h"
#include "organizer/CriteriaEditor.h"
#include "organizer/OrganizerState.h"

bool HasCriteriaOnly(std::u16string_view action) {
    static constexpr std::array<std::u16string_view, 5> kCriteriaOnly = {ACTION_BACKUP, ACTION_BLACKLIST,
                                                                         ACTION_EXPORT, ACTION_HIDE, ACTION_WHITELIST};
    for (std::u16string_view word : kCriteriaOnly) {
        if (word == action) return true;
    }
    return false;
}

void EditRule(RuleEditorViews& views, xRule& rules, std::u16string_view action, DWORD position) {
    EditedAction = std::u16string(action);
    if (HasCriteriaOnly(action)) {
        CriteriaEditor editor(rules, position);
        views.RunCriteria(editor);
        return;
    }
    if (ActionFormOf(action) == nullptr) return;
    // For a new rule Open first shows the criteria dialog through the views; the action dialog
    // follows only when it returns true.
    ActionEditor editor(rules, views, position);
    if (editor.Open()) views.RunAction(editor);
}
