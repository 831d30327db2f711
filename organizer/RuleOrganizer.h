// The rule organizer's rules: the "Profile:" and "Action:" boxes, the rule
// list (RuleList) and the commands on it. Works on the organizer's rule
// table at once; the file is written only by Ok. The Qt dialog shows the
// boxes and rows and passes the user's gestures here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "organizer/OrganizerSave.h"
#include "organizer/RuleList.h"
#include "platform/base/WinTypes.h"
#include "rules/xProfile.h"
#include "rules/xRule.h"

// Shown by "Create Rule" while the filter is "All Rules".
inline constexpr char16_t SELECT_ONE_OF_THE_RULES[] = u"You must select one of the Rules!";

struct ProfileEntry {
    std::u16string name;
    DWORD profile;  // its position, or ALL_PROFILES
};

class RuleOrganizer {
public:
    // Opens an editor: EditRule with the given action and rule position
    // (NO_RULE for a new rule), leaving its outcome in EditedRuleIndex.
    using EditRuleFunction = std::function<void(std::u16string_view action, DWORD position)>;

    // Opening: the profile entries (the profiles in list order, then
    // "All Profiles") with the entry of CurrentProfile selected (the first
    // entry when CurrentProfile names no profile), the action entries with
    // the one of InitialRuleFilter selected ("All Rules" when none is), and
    // the rows of that filter. All three must outlive the organizer.
    RuleOrganizer(xRule& rules, const xProfile& profiles, EditRuleFunction editRule);

    const std::vector<ProfileEntry>& ProfileEntries() const { return profileEntries_; }
    static const std::vector<std::u16string>& ActionEntries();
    std::size_t SelectedProfileEntry() const { return profileEntry_; }
    std::size_t SelectedActionEntry() const { return actionEntry_; }
    DWORD SelectedProfile() const { return profileEntries_[profileEntry_].profile; }
    const std::u16string& Filter() const { return ActionEntries()[actionEntry_]; }

    // Another profile entry: only the check boxes change.
    void SelectProfile(std::size_t entry);
    // Another action entry: the rows are built anew.
    void SelectAction(std::size_t entry);

    // A click on (or Space for) the check box of `row`: switches its rule on
    // (the box was empty) or off in the selected profile, or in all 16
    // positions for "All Profiles".
    void ToggleCheck(std::size_t row);
    // A click beside the check box, or activation: the rule's editor, then
    // the row is rewritten.
    void EditRow(std::size_t row);
    // "Create Rule": SELECT_ONE_OF_THE_RULES for "All Rules" and nothing
    // else; otherwise the editor of a new rule of the filter's action, and
    // its row when it was created. Returns the message to show, or "".
    std::u16string CreateRule();
    // "Delete Rule" on `row` (without a row, the view does nothing): the row
    // and its rule go, other rows keep their rules.
    void DeleteRow(std::size_t row);
    // What the dialog shows over the list about lines of the rule file that
    // could not be read (UnreadableRulesNotice), read on opening; "" when
    // every line read as written.
    const std::u16string& UnreadableNotice() const { return unreadableNotice_; }

    // OK: the table is made ready to be saved (xRule::PrepareSave, on the
    // table's thread) and what to write is returned; its Write keeps the rule
    // file first when it has unreadable lines, then writes it and sends
    // "CACHE_REFRESH".
    [[nodiscard]] OrganizerSave Ok();

    // The row that shows the rule at `position`, none when no row does.
    std::optional<std::size_t> RowOfRule(DWORD position) const;

    RuleList& List() { return list_; }
    const RuleList& List() const { return list_; }

private:
    xRule& rules_;
    EditRuleFunction editRule_;
    RuleList list_;
    std::vector<ProfileEntry> profileEntries_;
    std::size_t profileEntry_ = 0;
    std::size_t actionEntry_ = 0;
    std::u16string unreadableNotice_;
};
