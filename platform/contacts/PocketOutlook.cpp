/*
 * Serves contacts to programs from an in-memory snapshot of the database. Logon takes the
 * process's shared connection, GetDefaultFolder passes it to a folder, and get_Items reads the
 * rows again only when there is no snapshot yet or the data version has moved. Collections and
 * contacts hold the snapshot through shared pointers, so they keep showing the same rows after a
 * later change, a Logoff or the end of the collection they came from.
 */
#include "platform/contacts/PocketOutlook.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/SqliteDatabase.h"
#include "platform/base/Utf.h"

// The rows of one reading of the contacts, shared by collections and their
// contacts; never changed once read.
struct ContactSnapshot {
    std::vector<platform::StoredContact> contacts;
};

// The process's connection to the contacts database of the current device,
// kept open across sessions, with the last snapshot it read. The database's
// data version tells whether another connection (any process; the contacts
// store writes through connections of its own) committed since.
struct ContactsConnection {
    std::mutex mutex;
    std::filesystem::path file;
    dev_t device = 0;
    ino_t inode = 0;
    platform::SqliteDatabase db;
    // Declared after `db` and so destroyed before it, while the connection is still there.
    platform::SqliteStatement dataVersion;
    std::int64_t snapshotVersion = -1;
    std::shared_ptr<const ContactSnapshot> snapshot;
};

namespace {

// Path, device and inode must all agree: the path alone would not show that the file was replaced,
// and a missing file fails the stat.
bool SameFile(const ContactsConnection& connection, const std::filesystem::path& file) {
    struct stat info;
    return connection.file == file && ::stat(file.c_str(), &info) == 0 && info.st_dev == connection.device &&
           info.st_ino == connection.inode;
}

// The shared connection, reopened when the device or its database file changed.
std::shared_ptr<ContactsConnection> SharedConnection() {
    static std::mutex mutex;
    static std::shared_ptr<ContactsConnection> current;
    std::lock_guard lock(mutex);
    std::filesystem::path file = platform::DeviceRoot() / "contacts.db";
    if (current && SameFile(*current, file)) return current;
    // Only this reference is dropped; apps and folders that hold the old connection keep it alive.
    // Until a new one is complete `current` stays empty, so after a failure the next Logon tries
    // again.
    current.reset();
    auto connection = std::make_shared<ContactsConnection>();
    struct stat info;
    // Opening comes first because it creates a missing file, which stat then finds.
    if (!platform::OpenContactsDatabase(connection->db) || ::stat(file.c_str(), &info) != 0) return nullptr;
    connection->file = file;
    connection->device = info.st_dev;
    connection->inode = info.st_ino;
    connection->dataVersion = connection->db.Prepare("PRAGMA data_version");
    if (!connection->dataVersion.Valid()) return nullptr;
    current = connection;
    return current;
}

std::u16string ColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    // Asked for after sqlite3_column_text, so that it gives the length of the UTF-8 form.
    int bytes = sqlite3_column_bytes(statement, column);
    if (text == nullptr || bytes == 0) return std::u16string();
    return platform::FromUtf8(std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes)));
}

// Every contact in one query; nullptr when the database cannot be read.
std::shared_ptr<const ContactSnapshot> ReadAllContacts(ContactsConnection& connection) {
    auto snapshot = std::make_shared<ContactSnapshot>();
    sqlite3_stmt* statement = nullptr;
    std::string sql = "SELECT oid, " + platform::ContactColumns() + " FROM contacts ORDER BY oid";
    if (sqlite3_prepare_v2(connection.db.Handle(), sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        platform::StoredContact& contact = snapshot->contacts.emplace_back();
        contact.oid = static_cast<CEOID>(sqlite3_column_int64(statement, 0));
        for (std::size_t i = 0; i < platform::CONTACT_PROPERTIES; ++i) {
            contact.record.values[i] = ColumnText(statement, static_cast<int>(i) + 1);
        }
    }
    sqlite3_finalize(statement);
    // Any end but SQLITE_DONE is an error, and a partly read list is not handed out.
    if (rc != SQLITE_DONE) return nullptr;
    return snapshot;
}

}  // namespace

using platform::ContactProperty;

// `index` counts from 0 and is not checked here or in the getters; Item tests the range before it
// makes a contact.
IContact::IContact(std::shared_ptr<const ContactSnapshot> snapshot, std::size_t index)
    : snapshot_(std::move(snapshot)), index_(index) {}

HRESULT IContact::get_Oid(CEOID* oid) const {
    if (platform::ShouldFail("IContact::get_Oid")) return E_FAIL;
    *oid = snapshot_->contacts[index_].oid;
    return S_OK;
}

// `callName` is the name under which failure injection knows the getter. On an injected failure
// `value` keeps what it held.
HRESULT IContact::Get(ContactProperty property, const char* callName, std::u16string& value) const {
    if (platform::ShouldFail(callName)) return E_FAIL;
    value = snapshot_->contacts[index_].record[property];
    return S_OK;
}

HRESULT IContact::GetProps(const platform::ContactRecord*& values) const {
    values = nullptr;
    if (platform::ShouldFail("IContact::GetProps")) return E_FAIL;
    // Points into the snapshot without a copy, so it is valid only while this contact or another
    // holder keeps the snapshot alive.
    values = &snapshot_->contacts[index_].record;
    return S_OK;
}

// For Title this makes get_Title, which calls Get with ContactProperty::Title and
// "IContact::get_Title"; a name must thus be spelled as in the enum.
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
    // Items count from 1: of three contacts, index 3 is position 2, while 0 and 4 are refused.
    if (index < 1 || static_cast<std::size_t>(index) > snapshot_->contacts.size()) return E_INVALIDARG;
    item = std::make_unique<IContact>(snapshot_, static_cast<std::size_t>(index - 1));
    return S_OK;
}

// The connection must not be null, since get_Items uses it unchecked; GetDefaultFolder sees to
// that.
IFolder::IFolder(std::shared_ptr<ContactsConnection> connection) : connection_(std::move(connection)) {}

HRESULT IFolder::get_Items(std::unique_ptr<IPOutlookItemCollection>& items) const {
    items.reset();
    if (platform::ShouldFail("IFolder::get_Items")) return E_FAIL;
    ContactsConnection& connection = *connection_;
    // Folders share the connection, so one lock covers the version statement, the reading and the
    // swap of the snapshot.
    std::lock_guard lock(connection.mutex);
    // The version is read before the rows: a commit in between only makes the
    // next get_Items read again.
    if (!connection.dataVersion.Step()) return E_FAIL;
    std::int64_t version = connection.dataVersion.Int(0);
    connection.dataVersion.Reset();
    if (!connection.snapshot || version != connection.snapshotVersion) {
        // One query for the whole folder: property reads are then served from memory.
        std::shared_ptr<const ContactSnapshot> snapshot = ReadAllContacts(connection);
        // The former snapshot and version stay, so the next call tries to read again.
        if (!snapshot) return E_FAIL;
        connection.snapshot = std::move(snapshot);
        connection.snapshotVersion = version;
    }
    items = std::make_unique<IPOutlookItemCollection>(connection.snapshot);
    return S_OK;
}

IPOutlookApp::IPOutlookApp() = default;
IPOutlookApp::~IPOutlookApp() = default;

HRESULT IPOutlookApp::Logon(HWND /*window*/) {
    if (platform::ShouldFail("IPOutlookApp::Logon")) return E_FAIL;
    std::shared_ptr<ContactsConnection> connection = SharedConnection();
    if (!connection) return E_FAIL;
    // Replaced only on success: a failed second Logon keeps the connection of the first.
    connection_ = std::move(connection);
    return S_OK;
}

HRESULT IPOutlookApp::GetDefaultFolder(int folder, std::unique_ptr<IFolder>& result) {
    result.reset();
    if (platform::ShouldFail("IPOutlookApp::GetDefaultFolder")) return E_FAIL;
    // The state before a successful Logon and after Logoff.
    if (!connection_) return E_UNEXPECTED;
    if (folder != olFolderContacts) return E_INVALIDARG;
    result = std::make_unique<IFolder>(connection_);
    return S_OK;
}

HRESULT IPOutlookApp::Logoff() {
    if (platform::ShouldFail("IPOutlookApp::Logoff")) return E_FAIL;
    // Folders made earlier keep their own reference, and SharedConnection holds the connection for
    // the next Logon.
    connection_.reset();
    return S_OK;
}

HRESULT CreatePOutlookApp(std::unique_ptr<IPOutlookApp>& app) {
    app.reset();
    if (platform::ShouldFail("CoCreateInstance")) return E_FAIL;
    app = std::make_unique<IPOutlookApp>();
    return S_OK;
}
