// The criteria dialog's Category and Contact boxes filled from the phone's
// contacts, through the contacts object model as the engine's contacts cache
// reads them, naming each contact as the cache does (rules/ContactName.h).
#pragma once

#include <string_view>

#include "organizer/ChoiceBox.h"

// Adds the pieces of a comma-separated category list to `box`: at most 100
// pieces, each without one leading space, each unless an identical entry is
// there already. An empty list gives one empty piece.
void AddCategories(ChoiceBox& box, std::u16string_view list);

// For every contact: its categories through AddCategories and its name into
// `contacts` (even when empty or there already). Then "All Category" and
// "All Contact". A failing step ends the program at "SelectContact" with
// "CoCreateInstance failed.", "Logon failed.", "GetDefaultFolder failed.",
// "get_Items failed.", "get_Count failed.", "pItemCol failed." (a contact's
// Item) or "GetProps failed." (a contact's properties).
void SelectContact(ChoiceBox& categories, ChoiceBox& contacts);
