/*
 * Collects texts in the order added and sorts them only on request. The look-up set is filled
 * lazily: indexed_ counts the leading entries already in it.
 */
#include "organizer/ChoiceBox.h"

#include <algorithm>
#include <numeric>

#include "platform/base/Utf.h"

void ChoiceBox::Add(std::u16string_view text) {
    // The set holds views into the entries: index what is there before the
    // vector may move its strings.
    if (entries_.size() == entries_.capacity()) {
        // Short strings keep their characters inside the string object, so views to them would
        // dangle once the vector grows. The next Contains rebuilds the set from entry 0.
        present_.clear();
        indexed_ = 0;
    }
    entries_.emplace_back(text);
}

void ChoiceBox::AddUnique(std::u16string_view text) {
    if (!Contains(text)) Add(text);
}

void ChoiceBox::Index() const {
    for (; indexed_ < entries_.size(); ++indexed_) present_.insert(entries_[indexed_]);
}

bool ChoiceBox::Contains(std::u16string_view text) const {
    Index();
    return present_.count(text) != 0;
}

// Folds each entry once instead of at every comparison and sorts positions, not strings: "b", "A",
// "a" gives the order 1, 2, 0, so "A", "a", "b".
std::vector<std::u16string_view> ChoiceBox::SortedViews() const {
    std::vector<std::u16string> keys;
    keys.reserve(entries_.size());
    for (const std::u16string& text : entries_) keys.push_back(platform::FoldCase(text));
    std::vector<std::size_t> order(entries_.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::u16string_view> sorted;
    sorted.reserve(order.size());
    for (std::size_t index : order) sorted.emplace_back(entries_[index]);
    return sorted;
}

std::vector<std::u16string> ChoiceBox::Sorted() const {
    std::vector<std::u16string> sorted;
    for (std::u16string_view text : SortedViews()) sorted.emplace_back(text);
    return sorted;
}
