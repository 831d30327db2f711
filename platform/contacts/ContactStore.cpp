/*
 * Adds, changes, removes and lists contacts, one table row each with a text column per property.
 * The SQL that names the properties is built from kColumns, so table, statements and records share
 * one order. The calls that write first make sure that a row was affected, then tell the
 * registered windows over the same connection.
 */
#include "platform/contacts/ContactStore.h"

#include "platform/contacts/CeDatabase.h"
#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/SqliteDatabase.h"

namespace platform {
namespace {

// The position is the ContactProperty value: LastName is 4 and kColumns[4] is "last_name". A name
// moved here without the enum would put texts under the wrong property.
constexpr std::array<std::string_view, CONTACT_PROPERTIES> kColumns = {
    "categories",
    "title",
    "first_name",
    "middle_name",
    "last_name",
    "suffix",
    "mobile_telephone_number",
    "home_telephone_number",
    "home2_telephone_number",
    "home_fax_number",
    "business_telephone_number",
    "business2_telephone_number",
    "business_fax_number",
    "assistant_telephone_number",
    "car_telephone_number",
    "pager_number",
    "radio_telephone_number",
};

// IF NOT EXISTS leaves a table that is already there as it is, so a new name in kColumns does not
// by itself add a column to an existing database.
std::string Schema() {
    // AUTOINCREMENT keeps the object ids of removed contacts from coming back.
    std::string sql = "CREATE TABLE IF NOT EXISTS contacts(oid INTEGER PRIMARY KEY AUTOINCREMENT";
    for (std::string_view column : kColumns) {
        sql += ", ";
        sql += column;
        sql += " TEXT NOT NULL DEFAULT ''";
    }
    sql += ");"
           "CREATE TABLE IF NOT EXISTS notify_windows("
           "  id INTEGER PRIMARY KEY AUTOINCREMENT, class TEXT NOT NULL, title TEXT NOT NULL);";
    return sql;
}

// Value i goes to parameter i + 1, so a statement must number its property parameters ?1 to ?17 in
// kColumns order.
void BindRecord(SqliteStatement& statement, const ContactRecord& record) {
    for (std::size_t i = 0; i < CONTACT_PROPERTIES; ++i) {
        statement.Bind(static_cast<int>(i) + 1, std::u16string_view(record.values[i]));
    }
}

}  // namespace

std::string_view ContactPropertyName(ContactProperty property) {
    return kColumns[static_cast<std::size_t>(property)];
}

const std::string& ContactColumns() {
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const std::string columns = [] {
        std::string text;
        for (std::string_view column : kColumns) {
            if (!text.empty()) text += ", ";
            text += column;
        }
        return text;
    }();
    return columns;
}

bool OpenContactsDatabase(SqliteDatabase& db) {
    static const std::string schema = Schema();
    return db.Open(DeviceRoot() / "contacts.db", schema);
}

HRESULT AddContact(const ContactRecord& record, CEOID* oid) {
    if (ShouldFail("AddContact")) return E_FAIL;
    SqliteDatabase db;
    if (!OpenContactsDatabase(db)) return E_FAIL;
    std::string placeholders;
    for (std::size_t i = 1; i <= CONTACT_PROPERTIES; ++i) {
        placeholders += (i == 1 ? "?" : ", ?") + std::to_string(i);
    }
    SqliteStatement insert =
        db.Prepare("INSERT INTO contacts(" + ContactColumns() + ") VALUES(" + placeholders + ")");
    BindRecord(insert, record);
    if (!insert.Run()) return E_FAIL;
    CEOID added = static_cast<CEOID>(db.LastInsertRowId());
    if (oid != nullptr) *oid = added;
    NotifyContactsWindows(db, DB_CEOID_CREATED, added);
    return S_OK;
}

HRESULT ChangeContact(CEOID oid, const ContactRecord& record) {
    if (ShouldFail("ChangeContact")) return E_FAIL;
    SqliteDatabase db;
    if (!OpenContactsDatabase(db)) return E_FAIL;
    std::string assignments;
    for (std::size_t i = 0; i < CONTACT_PROPERTIES; ++i) {
        if (i > 0) assignments += ", ";
        assignments += std::string(kColumns[i]) + "=?" + std::to_string(i + 1);
    }
    // The id takes ?18, the first number after the seventeen texts.
    SqliteStatement update = db.Prepare("UPDATE contacts SET " + assignments + " WHERE oid=?" +
                                        std::to_string(CONTACT_PROPERTIES + 1));
    BindRecord(update, record);
    update.Bind(static_cast<int>(CONTACT_PROPERTIES) + 1, static_cast<std::int64_t>(oid));
    if (!update.Run()) return E_FAIL;
    // An UPDATE that finds no row still succeeds, so the count tells an unknown id. SQLite counts
    // a matched row even when the texts stay the same, so such a change is notified too.
    if (db.Changes() == 0) return E_INVALIDARG;
    NotifyContactsWindows(db, DB_CEOID_CHANGED, oid);
    return S_OK;
}

HRESULT RemoveContact(CEOID oid) {
    if (ShouldFail("RemoveContact")) return E_FAIL;
    SqliteDatabase db;
    if (!OpenContactsDatabase(db)) return E_FAIL;
    SqliteStatement remove = db.Prepare("DELETE FROM contacts WHERE oid=?1");
    remove.Bind(1, static_cast<std::int64_t>(oid));
    if (!remove.Run()) return E_FAIL;
    // Read before NotifyContactsWindows, whose own deletes on this connection could change the
    // count.
    if (db.Changes() == 0) return E_INVALIDARG;
    NotifyContactsWindows(db, DB_CEOID_RECORD_DELETED, oid);
    return S_OK;
}

HRESULT ListContacts(std::vector<StoredContact>& contacts) {
    contacts.clear();
    if (ShouldFail("ListContacts")) return E_FAIL;
    SqliteDatabase db;
    if (!OpenContactsDatabase(db)) return E_FAIL;
    SqliteStatement select = db.Prepare("SELECT oid, " + ContactColumns() + " FROM contacts ORDER BY oid");
    while (select.Step()) {
        StoredContact contact;
        contact.oid = static_cast<CEOID>(select.Int(0));
        for (std::size_t i = 0; i < CONTACT_PROPERTIES; ++i) {
            contact.record.values[i] = select.Text16(static_cast<int>(i) + 1);
        }
        contacts.push_back(std::move(contact));
    }
    // Step ends the loop both after the last row and on an error; after an error the rows read so
    // far are dropped.
    if (select.Failed()) {
        contacts.clear();
        return E_FAIL;
    }
    return S_OK;
}

}  // namespace platform
