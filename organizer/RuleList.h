// The rows of the rule organizer's list: one per listed rule, tied to the
// rule's Id (positions shift when a rule is deleted), kept in alphabetical
// order of the action word (rules of one action in table order, a new row
// after its equals), each with the texts of its five columns and the state
// of its check box, and the column counters of a RuleListModel.
//
// A view (the Qt item model) follows the rows through the RowObserver hooks,
// which come before and after each change. Plain C++, one thread.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "organizer/RuleListModel.h"
#include "platform/base/WinTypes.h"
#include "rules/xProfile.h"
#include "rules/xRule.h"

// The "All Profiles" choice of the "Profile:" box: one past the last profile.
inline constexpr DWORD ALL_PROFILES = MAX_PROFILE;

// The filter that lists every rule.
inline constexpr char16_t ALL_RULES[] = u"All Rules";

struct RuleRow {
    DWORD id = 0;
    // "Rule" (the action), "On" (DescribeRule without labels), Details1-3.
    std::array<std::u16string, RULE_COLUMNS> columns;
    bool checked = false;
};

struct RowObserver {
    std::function<void(std::size_t row)> beforeInsert, afterInsert;
    std::function<void(std::size_t row)> beforeRemove, afterRemove;
    std::function<void(std::size_t row)> changed;  // texts or check box
    std::function<void()> beforeReset, afterReset;
};

// Column widths in pixels, for FitRuleColumns.
struct ColumnSizes {
    // The width that fits `text` in `column` (the column's widest entry is
    // taken, as a list's auto-size does).
    std::function<int(std::size_t column, std::u16string_view text)> fit;
    // Pixels per pixel at 96 dots per inch.
    double scale = 1.0;
};

class RuleList {
public:
    // `rules` and `profiles` must outlive the list.
    RuleList(xRule& rules, const xProfile& profiles);

    void SetObserver(RowObserver observer) { observer_ = std::move(observer); }

    // Adds the rows of every rule whose Action is `filter` (every rule for
    // "All Rules"), in table order, with their check boxes for `profile`.
    void FillRuleList(std::u16string_view filter, DWORD profile);
    // Adds the row of the rule at `position`; returns its row.
    std::size_t AddRuleRow(DWORD position, DWORD profile);
    // Rewrites columns 1-4 of `row` from the rule at `position` and adds its
    // contribution (the caller took the old one away before the edit).
    void UpdateRuleRow(DWORD position, std::size_t row);
    // Takes the row's contribution away and removes it. The rule stays.
    void RemoveRuleRow(DWORD position, std::size_t row);
    // Zeroes the counters and removes every row.
    void ClearRuleList();
    // Sets the row's check box: for ALL_PROFILES checked when the rule is on
    // in every existing profile, otherwise when it is on in `profile`.
    void ShowRuleCheck(DWORD position, std::size_t row, DWORD profile);

    // The width of each column: a counted column fits its widest entry; an
    // uncounted one is 40 (columns 0 and 1) or 0, hidden (columns 2 to 4);
    // columns 1 to 4 are at most 140. The fixed widths are scaled.
    std::array<int, RULE_COLUMNS> FitRuleColumns(const ColumnSizes& sizes) const;

    // The rule position of `row` (xRule::GetRule of its Id).
    DWORD RuleOf(std::size_t row) const;
    // The row of the rule with `id`, or Rows().size() when it is not listed.
    std::size_t RowOf(DWORD id) const;

    const std::vector<RuleRow>& Rows() const { return rows_; }
    RuleListModel& Model() { return model_; }
    const RuleListModel& Model() const { return model_; }

private:
    void Describe(DWORD position, RuleRow& row) const;
    bool Checked(DWORD position, DWORD profile) const;
    template <typename Hook, typename... Args>
    void Tell(const Hook& hook, Args... args) const {
        if (hook) hook(args...);
    }

    xRule& rules_;
    const xProfile& profiles_;
    RuleListModel model_;
    std::vector<RuleRow> rows_;
    RowObserver observer_;
};
