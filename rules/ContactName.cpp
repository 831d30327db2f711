/*
 * Joins the parts of a contact's name that are set, with ContactName as the wrapper for callers
 * that have no string to reuse.
 */
#include "rules/ContactName.h"

void BuildContactName(const platform::ContactRecord& contact, std::u16string& name) {
    using platform::ContactProperty;
    name.clear();
    for (ContactProperty part : {ContactProperty::Title, ContactProperty::FirstName, ContactProperty::MiddleName,
                                 ContactProperty::LastName, ContactProperty::Suffix}) {
        const std::u16string& text = contact[part];
        if (text.empty()) continue;
        // Testing `name` rather than the part's position avoids a leading space when the title is
        // missing.
        if (!name.empty()) name += u' ';
        name += text;
    }
}

std::u16string ContactName(const platform::ContactRecord& contact) {
    std::u16string name;
    BuildContactName(contact, name);
    return name;
}
