#include "organizer/ChoiceBox.h"

#include <algorithm>

#include "platform/Utf.h"

void ChoiceBox::Add(std::u16string_view text) {
    entries_.emplace_back(text);
    present_.emplace(text);
}

void ChoiceBox::AddUnique(std::u16string_view text) {
    if (!Contains(text)) Add(text);
}

bool ChoiceBox::Contains(std::u16string_view text) const { return present_.count(std::u16string(text)) != 0; }

std::vector<std::u16string> ChoiceBox::Sorted() const {
    struct Keyed {
        std::u16string key;
        const std::u16string* text;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries_.size());
    for (const std::u16string& text : entries_) keyed.push_back({platform::FoldCase(text), &text});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<std::u16string> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed& entry : keyed) sorted.push_back(*entry.text);
    return sorted;
}
