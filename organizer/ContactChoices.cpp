/*
 * Fills both boxes in a single walk over the contacts. The two "All" entries are added last, but
 * their place in the box is decided by its sorting.
 */
#include "organizer/ContactChoices.h"

#include "rules/ContactName.h"
#include "rules/ContactWalk.h"

namespace {

constexpr std::size_t kMaxCategoryPieces = 100;

}  // namespace

void AddCategories(ChoiceBox& box, std::u16string_view list) {
    std::size_t start = 0;
    // "Work, Home," gives "Work", "Home" and an empty piece, because the text after the last comma
    // counts too. Whatever follows the hundredth piece is dropped.
    for (std::size_t piece = 0; piece < kMaxCategoryPieces; ++piece) {
        std::size_t comma = list.find(u',', start);
        std::u16string_view text = list.substr(start, comma == std::u16string_view::npos ? list.npos : comma - start);
        if (!text.empty() && text.front() == u' ') text.remove_prefix(1);
        box.AddUnique(text);
        if (comma == std::u16string_view::npos) return;
        start = comma + 1;
    }
}

void SelectContact(ChoiceBox& categories, ChoiceBox& contacts) {
    std::u16string name;
    ForEachContact(u"SelectContact", [&](const platform::ContactRecord& contact) {
        AddCategories(categories, contact[platform::ContactProperty::Categories]);
        BuildContactName(contact, name);
        contacts.Add(name);
    });
    categories.Add(u"All Category");
    contacts.Add(u"All Contact");
}
