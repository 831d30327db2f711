/*
 * Keeps the column counters in step with the rows by adding or subtracting one row's contribution,
 * so a row must leave with the same field contents it came in with.
 */
#include "organizer/RuleListModel.h"

void RuleListModel::AddRow(const xRule& rules, DWORD position) { Change(rules, position, 1); }

void RuleListModel::RemoveRow(const xRule& rules, DWORD position) { Change(rules, position, -1); }

void RuleListModel::Clear() { counters_.fill(0); }

void RuleListModel::Change(const xRule& rules, DWORD position, int delta) {
    const std::array<bool, RULE_COLUMNS> counts = {true, true, !rules.Details1[position].empty(),
                                                   !rules.Details2[position].empty(),
                                                   !rules.Details3[position].empty()};
    for (std::size_t column = 0; column < RULE_COLUMNS; ++column) {
        // A delta of -1 converts to 0xFFFFFFFF, and unsigned addition wraps, so a counter of 3
        // becomes 2.
        if (counts[column]) counters_[column] += static_cast<DWORD>(delta);
    }
}
