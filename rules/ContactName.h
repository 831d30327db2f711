// The name by which a rule's Contact names a phone contact: title, first,
// middle and last name and suffix, in this order, each part that is set
// joined to the previous ones by one space. The engine's contacts cache
// compares rules with this name and the organizer's criteria dialog offers
// it, so a contact chosen in the dialog is the contact the rule matches.
#pragma once

#include <string>

#include "platform/contacts/ContactStore.h"

// Builds the name of `contact` into `name` (cleared first; its capacity is
// reused, so a caller naming many contacts allocates once).
void BuildContactName(const platform::ContactRecord& contact, std::u16string& name);

// The name of `contact`; "" when none of the five parts is set.
std::u16string ContactName(const platform::ContactRecord& contact);
