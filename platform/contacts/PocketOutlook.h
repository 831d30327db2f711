// The contacts object model of the phone: the application object, the
// contacts folder, its item collection and the contacts, reading the contacts
// of ContactStore.h.
//
//   std::unique_ptr<IPOutlookApp> app;
//   CreatePOutlookApp(app);                         // CoCreateInstance
//   app->Logon(nullptr);
//   std::unique_ptr<IFolder> folder;
//   app->GetDefaultFolder(olFolderContacts, folder);
//   std::unique_ptr<IPOutlookItemCollection> items;
//   folder->get_Items(items);                       // one query for all contacts
//   int count = 0;
//   items->get_Count(&count);
//   for (int i = 1; i <= count; ++i) {              // items count from 1
//       std::unique_ptr<IContact> contact;
//       items->Item(i, contact);
//       ...                                         // properties come from memory
//   }
//   app->Logoff();
//
// get_Items takes a snapshot of the folder: later changes to the contacts are
// seen by the next get_Items. The process keeps one connection to the
// database and its last snapshot; while no change has been committed since
// (by any process), get_Items hands out that snapshot again.
//
// Every call returns S_OK or a failure code and can be made to fail on demand
// by its name ("IPOutlookApp::Logon", "IContact::get_FirstName", …). Objects
// are owned by the caller's unique_ptr; a collection and its contacts stay
// valid after Logoff. An object is used from one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/contacts/ContactStore.h"
#include "platform/base/WinTypes.h"
#include "platform/windows/Window.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

// The class and interface identifiers of the application object.
inline constexpr char16_t CLSID_Application[] = u"{05058F23-20BE-11D2-8F18-0000F87A4335}";
inline constexpr char16_t IID_IPOutlookApp[] = u"{05058F22-20BE-11D2-8F18-0000F87A4335}";

// The default folder numbers; only the contacts folder exists.
inline constexpr int olFolderContacts = 10;

struct ContactSnapshot;

// One contact of a collection.
class IContact {
public:
    IContact(std::shared_ptr<const ContactSnapshot> snapshot, std::size_t index);

    HRESULT get_Oid(CEOID* oid) const;
    HRESULT get_Categories(std::u16string& value) const;
    HRESULT get_Title(std::u16string& value) const;
    HRESULT get_FirstName(std::u16string& value) const;
    HRESULT get_MiddleName(std::u16string& value) const;
    HRESULT get_LastName(std::u16string& value) const;
    HRESULT get_Suffix(std::u16string& value) const;
    HRESULT get_MobileTelephoneNumber(std::u16string& value) const;
    HRESULT get_HomeTelephoneNumber(std::u16string& value) const;
    HRESULT get_Home2TelephoneNumber(std::u16string& value) const;
    HRESULT get_HomeFaxNumber(std::u16string& value) const;
    HRESULT get_BusinessTelephoneNumber(std::u16string& value) const;
    HRESULT get_Business2TelephoneNumber(std::u16string& value) const;
    HRESULT get_BusinessFaxNumber(std::u16string& value) const;
    HRESULT get_AssistantTelephoneNumber(std::u16string& value) const;
    HRESULT get_CarTelephoneNumber(std::u16string& value) const;
    HRESULT get_PagerNumber(std::u16string& value) const;
    HRESULT get_RadioTelephoneNumber(std::u16string& value) const;

    // All seventeen properties in one call, as the object model's property
    // list read does ("IContact::GetProps"): `values` points at them, valid
    // while this contact exists.
    HRESULT GetProps(const platform::ContactRecord*& values) const;

private:
    HRESULT Get(platform::ContactProperty property, const char* callName, std::u16string& value) const;

    std::shared_ptr<const ContactSnapshot> snapshot_;
    std::size_t index_;
};

// The contacts of a folder as they were when get_Items was called.
class IPOutlookItemCollection {
public:
    explicit IPOutlookItemCollection(std::shared_ptr<const ContactSnapshot> snapshot);

    HRESULT get_Count(int* count) const;
    // The contact with number `index`, from 1 to the count; E_INVALIDARG
    // outside that range.
    HRESULT Item(int index, std::unique_ptr<IContact>& item) const;

private:
    std::shared_ptr<const ContactSnapshot> snapshot_;
};

struct ContactsConnection;

class IFolder {
public:
    explicit IFolder(std::shared_ptr<ContactsConnection> connection);

    // Reads every contact in one query. E_FAIL when the database cannot be read.
    HRESULT get_Items(std::unique_ptr<IPOutlookItemCollection>& items) const;

private:
    std::shared_ptr<ContactsConnection> connection_;
};

class IPOutlookApp {
public:
    IPOutlookApp();
    ~IPOutlookApp();
    IPOutlookApp(const IPOutlookApp&) = delete;
    IPOutlookApp& operator=(const IPOutlookApp&) = delete;

    // Opens the contacts database; `window` (may be null) owns any dialog the
    // object model would show and is otherwise unused. E_FAIL when the
    // database cannot be opened.
    HRESULT Logon(HWND window);
    // The folder `folder` (olFolderContacts); E_INVALIDARG for another number,
    // E_UNEXPECTED before Logon.
    HRESULT GetDefaultFolder(int folder, std::unique_ptr<IFolder>& result);
    // Ends the session; folders already obtained keep their connection.
    HRESULT Logoff();

private:
    std::shared_ptr<ContactsConnection> connection_;
};

// Creates the application object (the phone's CoCreateInstance of
// CLSID_Application for IID_IPOutlookApp, in-process). E_FAIL when injection
// fails "CoCreateInstance".
HRESULT CreatePOutlookApp(std::unique_ptr<IPOutlookApp>& app);

#pragma GCC visibility pop
