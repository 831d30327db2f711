// The entries of a sorted drop-down box, gathered before the box is shown:
// the criteria dialog's Category and Contact boxes take thousands of them,
// so they are collected here and handed to the view sorted, in one step.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class ChoiceBox {
public:
    ChoiceBox() = default;
    // A copy indexes its own entries afresh (the look-up set points into them).
    ChoiceBox(const ChoiceBox& other) : entries_(other.entries_) {}
    ChoiceBox& operator=(const ChoiceBox& other) {
        entries_ = other.entries_;
        present_.clear();
        indexed_ = 0;
        return *this;
    }
    // A move keeps the entries where they are, and so the set.
    ChoiceBox(ChoiceBox&&) noexcept = default;
    ChoiceBox& operator=(ChoiceBox&&) noexcept = default;

    // Adds `text`, even when an equal entry is there already.
    void Add(std::u16string_view text);
    // Adds `text` unless an identical entry (exact, case-sensitive) is there.
    void AddUnique(std::u16string_view text);
    bool Contains(std::u16string_view text) const;

    // The entries in the box's order: alphabetical without regard to letter
    // case (as a sorted box shows them), equal entries in the order added.
    // The views point into the box and live as long as it is unchanged.
    std::vector<std::u16string_view> SortedViews() const;
    // The same as copies.
    std::vector<std::u16string> Sorted() const;
    std::size_t Size() const { return entries_.size(); }

private:
    // Brings the look-up set up to date with the entries; only boxes that
    // are asked whether they hold a text pay for it.
    void Index() const;

    std::vector<std::u16string> entries_;
    mutable std::unordered_set<std::u16string_view> present_;
    mutable std::size_t indexed_ = 0;
};
