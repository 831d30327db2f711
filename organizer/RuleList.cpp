/*
 * Keeps the listed rows, the column counters and a watching view in step with the rule table.
 * Filling sends each matching rule through AddRuleRow, which builds the row, finds its place and
 * counts its texts; FitRuleColumns later uses the counters to choose widths. Methods that take
 * both a position and a row trust the caller that the two belong to the same rule.
 */
#include "organizer/RuleList.h"

#include <algorithm>

#include "organizer/RuleDescription.h"

namespace {

constexpr int kNarrowColumn = 40;
constexpr int kWidestDetailColumn = 140;

// Adding 0.5 rounds to the nearest pixel: 40 at scale 1.34 is 53.6 and becomes 54.
int Scaled(int pixels, double scale) { return static_cast<int>(pixels * scale + 0.5); }

}  // namespace

RuleList::RuleList(xRule& rules, const xProfile& profiles) : rules_(rules), profiles_(profiles) {}

// Column 0 is left out because the rows are sorted by it, and rewriting it in place could break
// the order.
void RuleList::Describe(DWORD position, RuleRow& row) const {
    row.columns[1] = DescribeRule(rules_, position, false);
    row.columns[2] = rules_.Details1[position];
    row.columns[3] = rules_.Details2[position];
    row.columns[4] = rules_.Details3[position];
}

bool RuleList::Checked(DWORD position, DWORD profile) const {
    const DWORD profiles = rules_.Profiles[position];
    if (profile == ALL_PROFILES) {
        const DWORD n = profiles_.Count();
        // Three profiles give the mask 111, so a rule with bits 101 is not checked. With no
        // profiles the mask is 0 and every rule is checked. A shift by 32 would be undefined,
        // hence the separate case.
        const DWORD mask = n >= 32 ? ~DWORD{0} : (DWORD{1} << n) - 1;
        return (profiles & mask) == mask;
    }
    return profile < 32 && ((profiles >> profile) & 1) != 0;
}

void RuleList::FillRuleList(std::u16string_view filter, DWORD profile) {
    for (DWORD position = 0; position < rules_.Count; ++position) {
        // Rows are added to those already there, so a refill needs ClearRuleList first or rules
        // appear twice.
        if (filter == ALL_RULES || rules_.Action[position] == filter) AddRuleRow(position, profile);
    }
}

std::size_t RuleList::AddRuleRow(DWORD position, DWORD profile) {
    RuleRow row;
    row.id = rules_.Id[position];
    row.columns[0] = rules_.Action[position];
    Describe(position, row);
    row.checked = Checked(position, profile);
    // Searching for the end of the equal actions keeps rules of one action in table order when
    // they are added in that order.
    auto place = std::upper_bound(rows_.begin(), rows_.end(), row.columns[0],
                                  [](const std::u16string& action, const RuleRow& other) {
                                      return action < other.columns[0];
                                  });
    const std::size_t index = static_cast<std::size_t>(place - rows_.begin());
    // The hook runs while `place` is still in use, so an observer must not change the rows from
    // it.
    Tell(observer_.beforeInsert, index);
    rows_.insert(place, std::move(row));
    model_.AddRow(rules_, position);
    Tell(observer_.afterInsert, index);
    return index;
}

void RuleList::UpdateRuleRow(DWORD position, std::size_t row) {
    Describe(position, rows_[row]);
    // Only adds to the counters; if the old texts were not taken away before the edit, the row
    // would count twice.
    model_.AddRow(rules_, position);
    Tell(observer_.changed, row);
}

void RuleList::RemoveRuleRow(DWORD position, std::size_t row) {
    // The counters are lowered from the rule at `position`, so this must come before the rule is
    // deleted or changed.
    model_.RemoveRow(rules_, position);
    Tell(observer_.beforeRemove, row);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
    Tell(observer_.afterRemove, row);
}

void RuleList::ClearRuleList() {
    Tell(observer_.beforeReset);
    model_.Clear();
    rows_.clear();
    Tell(observer_.afterReset);
}

void RuleList::ShowRuleCheck(DWORD position, std::size_t row, DWORD profile) {
    rows_[row].checked = Checked(position, profile);
    Tell(observer_.changed, row);
}

std::array<int, RULE_COLUMNS> RuleList::FitRuleColumns(const ColumnSizes& sizes) const {
    std::array<int, RULE_COLUMNS> widths{};
    for (std::size_t column = 0; column < RULE_COLUMNS; ++column) {
        // A counter of zero skips measuring, and columns 2 to 4 then get width 0.
        if (model_.Counter(column) != 0) {
            int widest = 0;
            for (const RuleRow& row : rows_) widest = std::max(widest, sizes.fit(column, row.columns[column]));
            widths[column] = widest;
        } else {
            widths[column] = column < 2 ? Scaled(kNarrowColumn, sizes.scale) : 0;
        }
        // Column 0 has no upper limit, so the action word is never cut short by the cap.
        if (column > 0) widths[column] = std::min(widths[column], Scaled(kWidestDetailColumn, sizes.scale));
    }
    return widths;
}

// Looks the position up by Id at each call, because a stored position would go stale once an
// earlier rule is deleted.
DWORD RuleList::RuleOf(std::size_t row) const { return rules_.GetRule(rows_[row].id); }

std::size_t RuleList::RowOf(DWORD id) const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row].id == id) return row;
    }
    // One past the last row, so callers must compare it with the size before using it as an index.
    return rows_.size();
}
