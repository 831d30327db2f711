/*
 * Turns the user's choices into changes on two things that must stay in step: the rule table
 * `rules_` and the rows in `list_`. The row commands first turn a row into a table position with
 * RuleOf, then work on both. The selected profile decides what the check boxes show, while the
 * selected action decides which rows exist. Changes stay in the table until the OrganizerSave
 * returned by Ok is written.
 */
#include "organizer/RuleOrganizer.h"

#include "foundation/RuleVocabulary.h"
#include "foundation/Settings.h"
#include "organizer/OrganizerState.h"
#include "organizer/RuleFileCheck.h"

RuleOrganizer::RuleOrganizer(xRule& rules, const xProfile& profiles, EditRuleFunction editRule)
    : rules_(rules), editRule_(std::move(editRule)), list_(rules, profiles) {
    for (DWORD p = 0; p < profiles.Count(); ++p) profileEntries_.push_back({profiles.Name(p), p});
    profileEntries_.push_back({u"All Profiles", ALL_PROFILES});
    const DWORD current = CurrentProfile();
    // Without any profiles, entry 0 is "All Profiles", so an entry is selected in that case too.
    profileEntry_ = current < profiles.Count() ? current : 0;
    const std::vector<std::u16string>& actions = ActionEntries();
    for (std::size_t entry = 0; entry < actions.size(); ++entry) {
        if (actions[entry] == InitialRuleFilter) actionEntry_ = entry;
    }
    // Both selections must be set before this, because Filter and SelectedProfile read them.
    list_.FillRuleList(Filter(), SelectedProfile());
    unreadableNotice_ = UnreadableRulesNotice(ReadUnreadableRuleLines());
}

const std::vector<std::u16string>& RuleOrganizer::ActionEntries() {
    // Built once and kept for the program's life, which lets Filter return a reference into it.
    static const std::vector<std::u16string> entries = [] {
        std::vector<std::u16string> list = {ALL_RULES};
        list.insert(list.end(), std::begin(RULE_ACTIONS), std::end(RULE_ACTIONS));
        return list;
    }();
    return entries;
}

void RuleOrganizer::SelectProfile(std::size_t entry) {
    profileEntry_ = entry;
    for (std::size_t row = 0; row < list_.Rows().size(); ++row) {
        list_.ShowRuleCheck(list_.RuleOf(row), row, SelectedProfile());
    }
}

void RuleOrganizer::SelectAction(std::size_t entry) {
    actionEntry_ = entry;
    list_.ClearRuleList();
    list_.FillRuleList(Filter(), SelectedProfile());
}

void RuleOrganizer::ToggleCheck(std::size_t row) {
    const DWORD position = list_.RuleOf(row);
    const int state = list_.Rows()[row].checked ? 0 : 1;
    const DWORD profile = SelectedProfile();
    if (profile == ALL_PROFILES) {
        rules_.SetRuleAllProfiles(position, static_cast<std::uint8_t>(MAX_PROFILE), state);
    } else {
        rules_.SetRuleProfile(position, static_cast<std::uint8_t>(profile), state);
    }
    list_.ShowRuleCheck(position, row, profile);
}

void RuleOrganizer::EditRow(std::size_t row) {
    const DWORD id = list_.Rows()[row].id;
    DWORD position = list_.RuleOf(row);
    // The counters judge the rule by its present texts, so its old contribution has to go before
    // the editor can change them.
    list_.Model().RemoveRow(rules_, position);
    editRule_(rules_.Action[position], position);
    // The editors change texts only: the rule keeps its Id, position and row.
    list_.UpdateRuleRow(rules_.GetRule(id), row);
}

std::u16string RuleOrganizer::CreateRule() {
    if (Filter() == ALL_RULES) return SELECT_ONE_OF_THE_RULES;
    const DWORD profile = SelectedProfile();
    const std::u16string action = Filter();
    editRule_(action, NO_RULE);
    // NO_RULE here means the editor created nothing, so the list stays as it was.
    if (EditedRuleIndex != NO_RULE) list_.AddRuleRow(EditedRuleIndex, profile);
    return u"";
}

void RuleOrganizer::DeleteRow(std::size_t row) {
    const DWORD position = list_.RuleOf(row);
    // The row goes first, while `position` still names its rule in the table.
    list_.RemoveRuleRow(position, row);
    rules_.DeleteRule(position);
}

std::optional<std::size_t> RuleOrganizer::RowOfRule(DWORD position) const {
    if (position >= rules_.Count) return std::nullopt;
    for (std::size_t row = 0; row < list_.Rows().size(); ++row) {
        // Rows are matched by the rule's Id, not by its position.
        if (list_.Rows()[row].id == rules_.Id[position]) return row;
    }
    return std::nullopt;
}

OrganizerSave RuleOrganizer::Ok() { return {std::nullopt, std::nullopt, rules_.PrepareSave()}; }
