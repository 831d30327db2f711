// The phone's object store databases, as far as programs use them: opening
// the contacts database ("Contacts Database") so that a window is told of
// every change to the contacts.
//
// A registration lives in the contacts database itself (the window's class and
// title, as GetClassNameW and GetWindowTextW report them), so a change made by
// any process of the device reaches the window, found again with FindWindowW.
// The messages are delivered with SendNotifyMessageW: the changing process
// does not wait for the window to handle them.
#pragma once

#include "platform/contacts/ContactStore.h"
#include "platform/base/WinTypes.h"
#include "platform/windows/Window.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

using CEPROPID = DWORD;

// Window messages that a database opened for notifications sends its window;
// wParam is the object id of the record concerned, lParam 0.
inline constexpr UINT DB_CEOID_CREATED = WM_USER + 1;         // 1025
inline constexpr UINT DB_CEOID_RECORD_DELETED = WM_USER + 3;  // 1027
inline constexpr UINT DB_CEOID_CHANGED = WM_USER + 6;         // 1030

// The contacts database's name.
inline constexpr char16_t CONTACTS_DATABASE_NAME[] = u"Contacts Database";

struct CeDatabaseHandle;
// An open database; nullptr stands for the phone's INVALID_HANDLE_VALUE.
using CEDBHANDLE = CeDatabaseHandle*;

// Opens the database `name` (only "Contacts Database", compared without regard
// to letter case, exists) and, when `notifyWindow` is not null, registers that
// window for the change notifications until CeCloseHandle. `oid` (may be
// null; 0 to open by name), `propid` and `flags` are accepted and ignored.
// Returns nullptr on failure: an unknown name (GetLastError
// ERROR_FILE_NOT_FOUND), a database that cannot be opened, a window that no
// longer exists (ERROR_INVALID_HANDLE); failure injection name
// "CeOpenDatabase". The caller owns the handle and closes it.
CEDBHANDLE CeOpenDatabase(CEOID* oid, const char16_t* name, CEPROPID propid, DWORD flags,
                          HWND notifyWindow);

// Ends the registration of the handle's window and frees the handle. FALSE
// for a null handle, and when the call fails ("CeCloseHandle"): the handle
// then stays open and registered.
BOOL CeCloseHandle(CEDBHANDLE handle);

namespace platform {

// Sends `message` with `oid` to every window registered for the contacts
// database's notifications (ContactStore.h calls it after each change) and
// forgets registrations whose window is gone.
void NotifyContactsWindows(SqliteDatabase& db, UINT message, CEOID oid);

}  // namespace platform

#pragma GCC visibility pop
