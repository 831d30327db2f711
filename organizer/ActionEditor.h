// The rules of the five action dialogs (ActionForm.h): opening, the values
// their controls start with, OK's checks and write, Cancel of a new rule,
// "Details", and the Tone dialog's "Play" and "Stop".
//
// The rule is the organizer's EditedRuleIndex; a new rule (NO_RULE) is made
// by the criteria dialog first, and RuleIsNew tells Cancel to remove it.
#pragma once

#include <string>
#include <vector>

#include "organizer/ActionForm.h"
#include "platform/base/WinTypes.h"
#include "rules/xRule.h"

class RuleEditorViews;

class ActionEditor {
public:
    // The editor of EditedAction (which must have a form) for the rule at
    // `position`, or a new rule for NO_RULE. `rules` and `views` must outlive
    // the editor.
    ActionEditor(xRule& rules, RuleEditorViews& views, DWORD position);

    // Opening. Sets EditedRuleIndex; for a new rule sets RuleIsNew and runs
    // the criteria dialog through the views: false when the rule was not
    // created there (the dialog is then not shown). For an existing rule
    // clears RuleIsNew. True when the dialog is to be shown.
    bool Open();

    const ActionForm& Form() const { return *form_; }

    // The criteria description with labels (rebuilt after "Details").
    std::u16string Description() const;

    // The value each control starts with, one per control of Form(): an
    // edit's field (its default for a new rule's "Reply after:"), a methods
    // box's selected entry: the default when the stored method is empty, the
    // first entry that begins with the stored text without regard to letter
    // case otherwise, "" when none does.
    std::vector<std::u16string> Initial() const;

    // OK with the controls' values (a methods box's: its selected entry, ""
    // for none). Takes each edit up to its limit, runs the form's checks in
    // order, then CheckEditorTexts ("|" refused; line breaks are kept). A
    // refusal returns its message and changes nothing.
    // Otherwise writes the parameters (a box without a selection keeps the
    // stored method), empties every other Details field, keeps the criteria
    // and returns "".
    std::u16string Ok(std::vector<std::u16string>& values);

    // Cancel: a rule made for this dialog (RuleIsNew) is deleted again and
    // EditedRuleIndex becomes NO_RULE.
    void Cancel();

    // "Details": the criteria dialog for the rule, through the views.
    void Details();

    // "Play": plays the file `path` (its first 499 characters) asynchronously
    // with PlaySoundW. "Stop": stops any sound.
    static void Play(std::u16string_view path);
    static void Stop();

private:
    xRule& rules_;
    RuleEditorViews& views_;
    DWORD position_;
    const ActionForm* form_;
};
