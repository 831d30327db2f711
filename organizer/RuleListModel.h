// The rule organizer's column counters: for each of the list's five columns,
// how many rows have something to show there. Column 0 ("Rule") and 1 ("On")
// count every row; columns 2 to 4 count the rows whose rule has a non-empty
// Details1, Details2, Details3. FitRuleColumns hides a column nobody fills.
#pragma once

#include <array>
#include <cstddef>

#include "platform/base/WinTypes.h"
#include "rules/xRule.h"

inline constexpr std::size_t RULE_COLUMNS = 5;

class RuleListModel {
public:
    // Adds the contribution of the rule at `position`, judged on its fields now.
    void AddRow(const xRule& rules, DWORD position);
    // Takes it away again; call before the rule's fields change or it goes.
    void RemoveRow(const xRule& rules, DWORD position);
    // All counters to zero.
    void Clear();

    DWORD Counter(std::size_t column) const { return counters_[column]; }

private:
    void Change(const xRule& rules, DWORD position, int delta);

    std::array<DWORD, RULE_COLUMNS> counters_{};
};
