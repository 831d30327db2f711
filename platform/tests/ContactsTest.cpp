/*
 * Contacts are written through the platform's own functions and read back through the object
 * model, so a test passes only when both agree on the stored data. Reading follows a fixed chain
 * in which each object supplies the next: application, logon, folder, items, single contact,
 * logoff. Changes are also watched as window messages, which arrive only while the test pumps
 * them. Failures are armed by call name and must come out as error results without altering the
 * stored contacts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "platform/contacts/CeDatabase.h"
#include "platform/contacts/ContactStore.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/contacts/PocketOutlook.h"
#include "testsupport/TestDevice.h"

namespace {

using platform::ContactProperty;
using platform::ContactRecord;

// The categories are assigned even when left out, as an empty string. Expected records are built
// here as well as stored ones, so the two compare equal property by property.
ContactRecord Contact(std::u16string first, std::u16string mobile, std::u16string categories = u"") {
    ContactRecord record;
    record[ContactProperty::FirstName] = std::move(first);
    record[ContactProperty::MobileTelephoneNumber] = std::move(mobile);
    record[ContactProperty::Categories] = std::move(categories);
    return record;
}

// The contacts as the object model shows them, with every call checked.
std::vector<ContactRecord> ReadThroughObjectModel() {
    // The checks are EXPECT rather than ASSERT because gtest's ASSERT macros need a function
    // returning void, and this one returns the contacts.
    std::unique_ptr<IPOutlookApp> app;
    EXPECT_EQ(CreatePOutlookApp(app), S_OK);
    EXPECT_EQ(app->Logon(nullptr), S_OK);
    std::unique_ptr<IFolder> folder;
    EXPECT_EQ(app->GetDefaultFolder(olFolderContacts, folder), S_OK);
    std::unique_ptr<IPOutlookItemCollection> items;
    EXPECT_EQ(folder->get_Items(items), S_OK);
    int count = -1;
    EXPECT_EQ(items->get_Count(&count), S_OK);
    std::vector<ContactRecord> contacts;
    // The collection counts from 1, so the last valid index is the count itself. A count left at
    // its initial -1 gives no rounds.
    for (int i = 1; i <= count; ++i) {
        std::unique_ptr<IContact> item;
        EXPECT_EQ(items->Item(i, item), S_OK);
        const ContactRecord* record = nullptr;
        EXPECT_EQ(item->GetProps(record), S_OK);
        // The record is copied, since the pointer comes from `item`, which is destroyed at the end
        // of this round.
        if (record != nullptr) contacts.push_back(*record);
    }
    EXPECT_EQ(app->Logoff(), S_OK);
    return contacts;
}

// The tests compare whole listings, so they rely on starting with no contacts on the device.
class ContactsTest : public quilltest::DeviceTest {};

TEST_F(ContactsTest, ChangesAreSeenByTheObjectModelAndIdsAreNotReused) {
    ContactRecord anna = Contact(u"Anna", u"+36 30 111", u"Family, Work");
    anna[ContactProperty::Title] = u"dr.";
    anna[ContactProperty::LastName] = u"Kovács";
    anna[ContactProperty::RadioTelephoneNumber] = u"+36 30 999";
    CEOID annaId = 0;
    CEOID belaId = 0;
    ASSERT_EQ(platform::AddContact(anna, &annaId), S_OK);
    ASSERT_EQ(platform::AddContact(Contact(u"Béla", u"555"), &belaId), S_OK);
    EXPECT_NE(annaId, belaId);
    EXPECT_EQ(ReadThroughObjectModel(), (std::vector<ContactRecord>{anna, Contact(u"Béla", u"555")}));

    // A collection is a snapshot: a change shows in the next get_Items only.
    std::unique_ptr<IPOutlookApp> app;
    ASSERT_EQ(CreatePOutlookApp(app), S_OK);
    ASSERT_EQ(app->Logon(nullptr), S_OK);
    std::unique_ptr<IFolder> folder;
    ASSERT_EQ(app->GetDefaultFolder(olFolderContacts, folder), S_OK);
    std::unique_ptr<IPOutlookItemCollection> before;
    ASSERT_EQ(folder->get_Items(before), S_OK);

    // Both changes come after `before` was taken: the current list shrinks to one contact while
    // the snapshot keeps two.
    ASSERT_EQ(platform::ChangeContact(belaId, Contact(u"Béla", u"556")), S_OK);
    ASSERT_EQ(platform::RemoveContact(annaId), S_OK);
    // The id is gone after the first removal, so removing or changing it again is an argument
    // error and does not bring the contact back.
    EXPECT_EQ(platform::RemoveContact(annaId), E_INVALIDARG);
    EXPECT_EQ(platform::ChangeContact(annaId, anna), E_INVALIDARG);

    std::unique_ptr<IContact> item;
    // Béla is still second in the snapshot although Anna, the first, is removed, and the old
    // number 555 is still there instead of 556.
    ASSERT_EQ(before->Item(2, item), S_OK);
    std::u16string mobile;
    ASSERT_EQ(item->get_MobileTelephoneNumber(mobile), S_OK);
    EXPECT_EQ(mobile, u"555");
    // With two contacts in the snapshot the valid indexes are 1 and 2; 0 and 3 are the nearest
    // ones outside.
    EXPECT_EQ(before->Item(0, item), E_INVALIDARG);
    EXPECT_EQ(before->Item(3, item), E_INVALIDARG);
    EXPECT_EQ(app->GetDefaultFolder(9, folder), E_INVALIDARG);

    EXPECT_EQ(ReadThroughObjectModel(), (std::vector<ContactRecord>{Contact(u"Béla", u"556")}));
    CEOID next = 0;
    ASSERT_EQ(platform::AddContact(anna, &next), S_OK);
    // Anna comes back under a new id above Béla's, not under her freed one, and is therefore
    // listed after him below.
    EXPECT_GT(next, belaId);
    std::vector<platform::StoredContact> listed;
    ASSERT_EQ(platform::ListContacts(listed), S_OK);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].oid, belaId);
    EXPECT_EQ(listed[1].record, anna);
}

// The object model keeps its connection and last reading between sessions; it
// must still follow a change of device and a database file made anew.
TEST_F(ContactsTest, ReadingsFollowTheDeviceAndItsDatabaseFile) {
    ASSERT_EQ(platform::AddContact(Contact(u"Anna", u"1"), nullptr), S_OK);
    EXPECT_EQ(ReadThroughObjectModel().size(), 1u);
    {
        // The second device is current only inside this block; afterwards the first one's contact
        // has to be found again.
        quilltest::ScopedDevice other;
        EXPECT_TRUE(ReadThroughObjectModel().empty());
        ASSERT_EQ(platform::AddContact(Contact(u"Béla", u"2"), nullptr), S_OK);
        EXPECT_EQ(ReadThroughObjectModel(), std::vector<ContactRecord>{Contact(u"Béla", u"2")});
    }
    EXPECT_EQ(ReadThroughObjectModel(), std::vector<ContactRecord>{Contact(u"Anna", u"1")});

    // SQLite keeps the write-ahead log and its index beside the database, so all three go
    // together; a log left behind would not belong to the new file.
    for (const char* file : {"contacts.db", "contacts.db-wal", "contacts.db-shm"}) {
        std::filesystem::remove(device_.Root() / file);
    }
    ASSERT_EQ(platform::AddContact(Contact(u"Csaba", u"3"), nullptr), S_OK);
    EXPECT_EQ(ReadThroughObjectModel(), std::vector<ContactRecord>{Contact(u"Csaba", u"3")});
}

TEST_F(ContactsTest, EveryCallFailsOnDemand) {
    ASSERT_EQ(platform::AddContact(Contact(u"Anna", u"1"), nullptr), S_OK);
    // The names stand in the order in which the walk below makes the calls, and each round arms
    // just one of them.
    const char* calls[] = {"CoCreateInstance", "IPOutlookApp::Logon", "IPOutlookApp::GetDefaultFolder",
                           "IFolder::get_Items", "IPOutlookItemCollection::get_Count",
                           "IPOutlookItemCollection::Item", "IContact::GetProps", "IContact::get_FirstName",
                           "IContact::get_RadioTelephoneNumber", "IPOutlookApp::Logoff"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        platform::ClearFailures();
        platform::FailCall(call);
        HRESULT failed = S_OK;
        std::unique_ptr<IPOutlookApp> app;
        std::unique_ptr<IFolder> folder;
        std::unique_ptr<IPOutlookItemCollection> items;
        std::unique_ptr<IContact> item;
        int count = 0;
        std::u16string text;
        const ContactRecord* record = nullptr;
        // Keeps the first failure only, and tells the chain below whether it may go on to use the
        // object just asked for.
        auto step = [&failed](HRESULT result) {
            if (FAILED(result) && failed == S_OK) failed = result;
            return SUCCEEDED(result);
        };
        // The && stops at the first failure, so a pointer that was not filled is never used. The
        // four calls inside run regardless of each other's result.
        if (step(CreatePOutlookApp(app)) && step(app->Logon(nullptr)) &&
            step(app->GetDefaultFolder(olFolderContacts, folder)) && step(folder->get_Items(items)) &&
            step(items->get_Count(&count)) && step(items->Item(1, item))) {
            step(item->GetProps(record));
            step(item->get_FirstName(text));
            step(item->get_RadioTelephoneNumber(text));
            step(app->Logoff());
        }
        EXPECT_EQ(failed, E_FAIL);
        // The GetProps round also calls get_FirstName, yet in that getter's own round the count
        // must be 1, so counting has to start anew each round.
        EXPECT_EQ(platform::CallCount(call), 1u);
    }
    platform::ClearFailures();
    for (const char* call : {"AddContact", "ChangeContact", "RemoveContact"}) {
        platform::FailCall(call);
    }
    // E_FAIL, not the E_INVALIDARG of an unknown id, shows that the armed failure answered. The
    // reading at the end shows that none of the three refused calls touched Anna.
    EXPECT_EQ(platform::AddContact(Contact(u"B", u"2"), nullptr), E_FAIL);
    EXPECT_EQ(platform::ChangeContact(1, Contact(u"B", u"2")), E_FAIL);
    EXPECT_EQ(platform::RemoveContact(1), E_FAIL);
    EXPECT_EQ(ReadThroughObjectModel(), (std::vector<ContactRecord>{Contact(u"Anna", u"1")}));
}

// Messages that reached a test window, as (message, wParam).
struct Received {
    std::vector<std::pair<UINT, WPARAM>> messages;

    // The returned procedure holds a pointer to this object, which must therefore stay in place
    // and outlive the messages of its window.
    WNDPROC Procedure() {
        return [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            // Messages below WM_USER, such as those the system sends a window by itself, are left
            // out so that the tests can compare the list exactly.
            if (message >= WM_USER) messages.emplace_back(message, wParam);
            return 0;
        };
    }
};

// Serves this process's windows until `done` holds or 10 seconds have passed.
template <typename Condition>
bool PumpUntil(Condition done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the time, so one that already holds returns true without
    // pumping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        PumpMessages(20);
    }
    return true;
}

TEST_F(ContactsTest, ChangesNotifyTheWindowsThatOpenedTheDatabase) {
    Received first;
    HWND window = CreateWindowW(u"ContactsWatcher", u"First", first.Procedure());
    ASSERT_NE(window, nullptr);
    CEDBHANDLE database = CeOpenDatabase(nullptr, u"contacts database", 0, 0, window);
    ASSERT_NE(database, nullptr);

    CEOID oid = 0;
    ASSERT_EQ(platform::AddContact(Contact(u"Anna", u"1"), &oid), S_OK);
    ASSERT_EQ(platform::ChangeContact(oid, Contact(u"Anna", u"2")), S_OK);
    ASSERT_EQ(platform::RemoveContact(oid), S_OK);
    // Waiting for at least three lets a surplus message show up as a difference in the comparison
    // that follows.
    ASSERT_TRUE(PumpUntil([&] { return first.messages.size() >= 3; }));
    EXPECT_EQ(first.messages, (std::vector<std::pair<UINT, WPARAM>>{
                                  {DB_CEOID_CREATED, oid}, {DB_CEOID_CHANGED, oid}, {DB_CEOID_RECORD_DELETED, oid}}));

    // After the handle is closed only the window still registered is told.
    Received second;
    HWND other = CreateWindowW(u"ContactsWatcher", u"Second", second.Procedure());
    ASSERT_NE(other, nullptr);
    CEDBHANDLE otherDatabase = CeOpenDatabase(nullptr, CONTACTS_DATABASE_NAME, 0, 0, other);
    ASSERT_NE(otherDatabase, nullptr);
    EXPECT_EQ(CeCloseHandle(database), TRUE);
    ASSERT_EQ(platform::AddContact(Contact(u"Béla", u"3"), &oid), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return !second.messages.empty(); }));
    // The second window has its message by now; one more pump gives a message wrongly sent to the
    // first window the chance to arrive before its count is checked.
    PumpMessages(0);
    EXPECT_EQ(first.messages.size(), 3u);
    EXPECT_EQ(second.messages, (std::vector<std::pair<UINT, WPARAM>>{{DB_CEOID_CREATED, oid}}));

    EXPECT_EQ(CeCloseHandle(otherDatabase), TRUE);
    DestroyWindow(window);
    DestroyWindow(other);
}

TEST_F(ContactsTest, OnlyTheContactsDatabaseOpens) {
    EXPECT_EQ(CeOpenDatabase(nullptr, u"Appointments Database", 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The failure is used up by the first opening, so the same call succeeds right after it.
    platform::FailCall("CeOpenDatabase");
    EXPECT_EQ(CeOpenDatabase(nullptr, CONTACTS_DATABASE_NAME, 0, 0, nullptr), nullptr);
    CEDBHANDLE database = CeOpenDatabase(nullptr, CONTACTS_DATABASE_NAME, 0, 0, nullptr);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(CeCloseHandle(database), TRUE);
    EXPECT_EQ(CeCloseHandle(nullptr), FALSE);
}

}  // namespace
