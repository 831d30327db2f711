// The phone's contacts on the device: `contacts.db` (SQLite, WAL) under the
// device root. Each contact has a categories text (a comma-separated list),
// five name parts and eleven telephone numbers, all plain texts ("" when
// not set), and an object id (CEOID) that is never reused.
//
// This header is the contacts application's side (the phone tool adds,
// changes, removes and lists contacts). Programs read contacts through the
// object model of PocketOutlook.h and learn of changes through a database
// opened for notifications (CeDatabase.h): every successful change here sends
// DB_CEOID_CREATED, DB_CEOID_CHANGED or DB_CEOID_RECORD_DELETED, with the
// contact's object id as wParam, to every window that holds the contacts
// database open for notifications, in any process of the device.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

using CEOID = DWORD;

namespace platform {

class SqliteDatabase;

// The texts of a contact, in the order the record keeps them.
enum class ContactProperty : std::size_t {
    Categories,
    Title,
    FirstName,
    MiddleName,
    LastName,
    Suffix,
    MobileTelephoneNumber,
    HomeTelephoneNumber,
    Home2TelephoneNumber,
    HomeFaxNumber,
    BusinessTelephoneNumber,
    Business2TelephoneNumber,
    BusinessFaxNumber,
    AssistantTelephoneNumber,
    CarTelephoneNumber,
    PagerNumber,
    RadioTelephoneNumber,
};

inline constexpr std::size_t CONTACT_PROPERTIES = 17;
// The first of the eleven telephone numbers; the others follow it.
inline constexpr ContactProperty FIRST_TELEPHONE_NUMBER = ContactProperty::MobileTelephoneNumber;
inline constexpr std::size_t TELEPHONE_NUMBERS = 11;

// The name of a property as the database column and the phone tool call it
// ("categories", "first_name", "mobile_telephone_number", …).
std::string_view ContactPropertyName(ContactProperty property);

struct ContactRecord {
    std::array<std::u16string, CONTACT_PROPERTIES> values;

    std::u16string& operator[](ContactProperty property) { return values[static_cast<std::size_t>(property)]; }
    const std::u16string& operator[](ContactProperty property) const {
        return values[static_cast<std::size_t>(property)];
    }
    bool operator==(const ContactRecord&) const = default;
};

struct StoredContact {
    CEOID oid = 0;
    ContactRecord record;
};

// Adds a contact and stores its new object id in `oid`. E_FAIL when the
// database cannot be written (failure injection name "AddContact").
HRESULT AddContact(const ContactRecord& record, CEOID* oid);

// Replaces every text of contact `oid`. E_INVALIDARG when no contact has that
// id, E_FAIL when the database cannot be written ("ChangeContact").
HRESULT ChangeContact(CEOID oid, const ContactRecord& record);

// Removes contact `oid`. E_INVALIDARG when no contact has that id, E_FAIL
// when the database cannot be written ("RemoveContact").
HRESULT RemoveContact(CEOID oid);

// Every contact, in the order of their object ids. E_FAIL when the database
// cannot be read ("ListContacts").
HRESULT ListContacts(std::vector<StoredContact>& contacts);

// Opens (creating) the contacts database of the current device, for the
// platform's own contacts services. False when it cannot be opened.
bool OpenContactsDatabase(SqliteDatabase& db);

// The SELECT list of every property column, in ContactProperty order.
const std::string& ContactColumns();

}  // namespace platform

#pragma GCC visibility pop
