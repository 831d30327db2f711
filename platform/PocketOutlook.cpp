/*
 * Serves contacts from a SQLite database through a chain of objects: application, folder,
 * collection, contact. Logon must succeed before GetDefaultFolder, and get_Items then reads the
 * whole table into one snapshot that the collection and its contacts share. Database changes made
 * later show only after another get_Items. Connection and snapshot are held by shared pointers, so
 * a folder still works after Logoff and a contact may outlive its collection.
 */
#include "platform/PocketOutlook.h"

#include <vector>

#include "platform/FailureInjection.h"
#include "platform/SqliteDatabase.h"

// The rows of one get_Items, shared by the collection and its contacts.
struct ContactSnapshot {
    // Sorted by oid and not changed once get_Items has handed it out, so the indexes that contacts
    // hold stay valid.
    std::vector<platform::StoredContact> contacts;
};

// A session's connection to the contacts database.
struct ContactsConnection {
    platform::SqliteDatabase db;
};

using platform::ContactProperty;

// The index counts from 0 and is not checked here; IPOutlookItemCollection::Item checks the range
// before it makes a contact.
IContact::IContact(std::shared_ptr<const ContactSnapshot> snapshot, std::size_t index)
    : snapshot_(std::move(snapshot)), index_(index) {}

HRESULT IContact::get_Oid(CEOID* oid) const {
    if (platform::ShouldFail("IContact::get_Oid")) return E_FAIL;
    *oid = snapshot_->contacts[index_].oid;
    return S_OK;
}

// Common body of the generated getters. callName is the failure injection name, so a test can make
// a single property fail; value is left alone in that case.
HRESULT IContact::Get(ContactProperty property, const char* callName, std::u16string& value) const {
    if (platform::ShouldFail(callName)) return E_FAIL;
    value = snapshot_->contacts[index_].record[property];
    return S_OK;
}

// Copies the whole record under a failure name of its own, so a failure injected into one getter
// does not affect it.
HRESULT IContact::GetProps(platform::ContactRecord& values) const {
    if (platform::ShouldFail("IContact::GetProps")) return E_FAIL;
    values = snapshot_->contacts[index_].record;
    return S_OK;
}

// QUILL_CONTACT_GETTER(Title) defines IContact::get_Title, which reads ContactProperty::Title and
// fails under "IContact::get_Title". The argument must therefore be both an enumerator and the
// ending of a declared method.
#define QUILL_CONTACT_GETTER(Name)                                                  \
    HRESULT IContact::get_##Name(std::u16string& value) const {                     \
        return Get(ContactProperty::Name, "IContact::get_" #Name, value);           \
    }
QUILL_CONTACT_GETTER(Categories)
QUILL_CONTACT_GETTER(Title)
QUILL_CONTACT_GETTER(FirstName)
QUILL_CONTACT_GETTER(MiddleName)
QUILL_CONTACT_GETTER(LastName)
QUILL_CONTACT_GETTER(Suffix)
QUILL_CONTACT_GETTER(MobileTelephoneNumber)
QUILL_CONTACT_GETTER(HomeTelephoneNumber)
QUILL_CONTACT_GETTER(Home2TelephoneNumber)
QUILL_CONTACT_GETTER(HomeFaxNumber)
QUILL_CONTACT_GETTER(BusinessTelephoneNumber)
QUILL_CONTACT_GETTER(Business2TelephoneNumber)
QUILL_CONTACT_GETTER(BusinessFaxNumber)
QUILL_CONTACT_GETTER(AssistantTelephoneNumber)
QUILL_CONTACT_GETTER(CarTelephoneNumber)
QUILL_CONTACT_GETTER(PagerNumber)
QUILL_CONTACT_GETTER(RadioTelephoneNumber)
#undef QUILL_CONTACT_GETTER

IPOutlookItemCollection::IPOutlookItemCollection(std::shared_ptr<const ContactSnapshot> snapshot)
    : snapshot_(std::move(snapshot)) {}

HRESULT IPOutlookItemCollection::get_Count(int* count) const {
    if (platform::ShouldFail("IPOutlookItemCollection::get_Count")) return E_FAIL;
    *count = static_cast<int>(snapshot_->contacts.size());
    return S_OK;
}

HRESULT IPOutlookItemCollection::Item(int index, std::unique_ptr<IContact>& item) const {
    item.reset();
    if (platform::ShouldFail("IPOutlookItemCollection::Item")) return E_FAIL;
    // Callers count from 1: with three contacts, 1 to 3 are valid, 0 and 4 give E_INVALIDARG, and
    // 3 reads snapshot index 2.
    if (index < 1 || static_cast<std::size_t>(index) > snapshot_->contacts.size()) return E_INVALIDARG;
    item = std::make_unique<IContact>(snapshot_, static_cast<std::size_t>(index - 1));
    return S_OK;
}

IFolder::IFolder(std::shared_ptr<ContactsConnection> connection) : connection_(std::move(connection)) {}

HRESULT IFolder::get_Items(std::unique_ptr<IPOutlookItemCollection>& items) const {
    items.reset();
    if (platform::ShouldFail("IFolder::get_Items")) return E_FAIL;
    auto snapshot = std::make_shared<ContactSnapshot>();
    // One query for the whole folder: property reads are then served from memory.
    platform::SqliteStatement select =
        connection_->db.Prepare("SELECT oid, " + platform::ContactColumns() + " FROM contacts ORDER BY oid");
    while (select.Step()) {
        platform::StoredContact& contact = snapshot->contacts.emplace_back();
        contact.oid = static_cast<CEOID>(select.Int(0));
        // Column 0 is the oid, so property i sits in column i + 1. ContactColumns must list its
        // columns in the order of record.values.
        for (std::size_t i = 0; i < platform::CONTACT_PROPERTIES; ++i) {
            contact.record.values[i] = select.Text16(static_cast<int>(i) + 1);
        }
    }
    // Step returns false at the end of the rows and on an error alike. Without this check a read
    // that broke off halfway would pass for the complete list.
    if (!select.Valid() || select.Failed()) return E_FAIL;
    items = std::make_unique<IPOutlookItemCollection>(std::move(snapshot));
    return S_OK;
}

IPOutlookApp::IPOutlookApp() = default;
IPOutlookApp::~IPOutlookApp() = default;

HRESULT IPOutlookApp::Logon(HWND /*window*/) {
    if (platform::ShouldFail("IPOutlookApp::Logon")) return E_FAIL;
    auto connection = std::make_shared<ContactsConnection>();
    if (!platform::OpenContactsDatabase(connection->db)) return E_FAIL;
    // Replaced only once the database is open, so a failed second Logon leaves the earlier session
    // usable.
    connection_ = std::move(connection);
    return S_OK;
}

HRESULT IPOutlookApp::GetDefaultFolder(int folder, std::unique_ptr<IFolder>& result) {
    result.reset();
    if (platform::ShouldFail("IPOutlookApp::GetDefaultFolder")) return E_FAIL;
    if (!connection_) return E_UNEXPECTED;
    if (folder != olFolderContacts) return E_INVALIDARG;
    result = std::make_unique<IFolder>(connection_);
    return S_OK;
}

HRESULT IPOutlookApp::Logoff() {
    if (platform::ShouldFail("IPOutlookApp::Logoff")) return E_FAIL;
    // Drops only this object's share: the database stays open while a folder handed out earlier
    // still exists.
    connection_.reset();
    return S_OK;
}

HRESULT CreatePOutlookApp(std::unique_ptr<IPOutlookApp>& app) {
    app.reset();
    if (platform::ShouldFail("CoCreateInstance")) return E_FAIL;
    app = std::make_unique<IPOutlookApp>();
    return S_OK;
}
