/*
 * Loads the phone's contacts into two parallel vectors, one entry per telephone number, and
 * answers lookups by scanning them from the start. NameFor goes from a number to a name,
 * NumbersNamed from part of a name to numbers, both through normalized numbers. Lookups find
 * nothing until Load has succeeded, and later changes to the contacts show only after another
 * Load.
 */
#include "tools/messages/ContactDirectory.h"

#include "platform/base/CaseFolding.h"
#include "platform/contacts/ContactStore.h"

namespace messages {
namespace {

std::u16string ContactName(const platform::ContactRecord& record) {
    using platform::ContactProperty;
    std::u16string name;
    for (ContactProperty part : {ContactProperty::FirstName, ContactProperty::MiddleName, ContactProperty::LastName}) {
        if (record[part].empty()) continue;
        if (!name.empty()) name += u' ';
        name += record[part];
    }
    return name.empty() ? record[ContactProperty::Title] : name;
}

}  // namespace

std::u16string NormalizedNumber(const std::u16string& number) {
    std::u16string digits;
    for (char16_t c : number) {
        // A plus counts only before the first digit: "(+36) 20" gives "+3620", but "06+1" gives
        // "061". No country code is worked out, so "0620" and "+3620" stay different numbers.
        if ((c >= u'0' && c <= u'9') || (c == u'+' && digits.empty())) digits += c;
    }
    return digits;
}

std::u16string Lowered(const std::u16string& text) {
    std::u16string lowered = text;
    for (char16_t& c : lowered) {
        // Surrogates stay as they are: the scripts with case are in the basic plane.
        if (c < 0xD800 || c > 0xDFFF) c = static_cast<char16_t>(platform::ToLowerCodePoint(c));
    }
    return lowered;
}

bool ContactDirectory::Load() {
    entries_.clear();
    normalized_.clear();
    std::vector<platform::StoredContact> contacts;
    if (FAILED(platform::ListContacts(contacts))) return false;
    for (const platform::StoredContact& contact : contacts) {
        std::u16string name = ContactName(contact.record);
        for (std::size_t i = 0; i < platform::TELEPHONE_NUMBERS; ++i) {
            const std::u16string& number =
                contact.record.values[static_cast<std::size_t>(platform::FIRST_TELEPHONE_NUMBER) + i];
            // Fields that normalize to nothing are left out of both vectors, which keeps their
            // indexes paired.
            if (NormalizedNumber(number).empty()) continue;
            entries_.push_back({name, number});
            normalized_.push_back(NormalizedNumber(number));
        }
    }
    return true;
}

std::u16string ContactDirectory::NameFor(const std::u16string& number) const {
    std::u16string wanted = NormalizedNumber(number);
    if (wanted.empty()) return u"";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // When several contacts share a number, the one loaded first gives the name.
        if (normalized_[i] == wanted) return entries_[i].name;
    }
    return u"";
}

std::u16string ContactDirectory::Shown(const std::u16string& number) const {
    std::u16string name = NameFor(number);
    return name.empty() ? number : name;
}

std::vector<std::u16string> ContactDirectory::NumbersNamed(const std::u16string& text) const {
    std::vector<std::u16string> numbers;
    std::u16string wanted = Lowered(text);
    // The empty string is found in every name, so without this check an empty text would return
    // all numbers.
    if (wanted.empty()) return numbers;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (Lowered(entries_[i].name).find(wanted) != std::u16string::npos) numbers.push_back(normalized_[i]);
    }
    return numbers;
}

}  // namespace messages
