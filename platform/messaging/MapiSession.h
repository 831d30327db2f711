// The messaging service of the device: MAPI logon and IMAPISession.
//
// The stores live in the device's messages.db (SQLite, WAL), shared by every
// program of the device; every change is committed when it is made. A new
// messages.db starts with the store "SMS" and its folders Inbox, Outbox,
// Sent Items, Drafts and Deleted Items under its top of information store;
// Inbox is its receive folder, and the store's PR_IPM_OUTBOX_ENTRYID,
// PR_IPM_SENTMAIL_ENTRYID, PR_IPM_DRAFTS_ENTRYID and
// PR_IPM_WASTEBASKET_ENTRYID name the others.
//
// Entry ids are opaque 16-byte strings, never reused.
//
// Threads: a session and the objects opened through it may be used from any
// thread, one call at a time per object. Advise sinks are called on the
// thread that runs the program's message loop.
//
// Failure injection names: "MAPIInitialize", "MAPILogonEx" and
// "IMAPISession::<method>" ("IMAPISession::OpenMsgStore",
// "IMAPISession::GetMsgStoresTable", "IMAPISession::OpenEntry", ...).
#pragma once

#include "platform/base/Com.h"
#include "platform/messaging/MapiAdviseSink.h"
#include "platform/messaging/MapiFolder.h"
#include "platform/messaging/MapiMessage.h"
#include "platform/messaging/MapiStore.h"
#include "platform/messaging/MapiTable.h"
#include "platform/messaging/MapiTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

class IMAPISession : public IUnknown {
public:
    static constexpr IID kIid = {0x9E1D0001, 0x4D51, 0x4C6D,
                                 {0x8A, 0x10, 0x51, 0x4D, 0x41, 0x50, 0x49, 0x01}};

    // The stores of the device, one row each in the order they were created.
    // Default columns: PR_ENTRYID, PR_DISPLAY_NAME. Owned by the caller.
    virtual HRESULT GetMsgStoresTable(ULONG flags, IMAPITable** table) = 0;
    // Opens the store with that entry id (owned by the caller);
    // MAPI_E_NOT_FOUND when there is none.
    virtual HRESULT OpenMsgStore(ULONG_PTR uiParam, ULONG entryIdSize, const ENTRYID* entryId,
                                 const IID* iid, ULONG flags, IMsgStore** store) = 0;
    // Creates a new store with the display name `displayName` (names need not
    // be unique) with its root and top folders, and opens it.
    virtual HRESULT CreateMsgStore(const char16_t* displayName, ULONG flags, IMsgStore** store) = 0;
    // Opens any store, folder or message of the device by entry id.
    // *objectType gets MAPI_STORE, MAPI_FOLDER or MAPI_MESSAGE; *object
    // (owned by the caller) is an IMsgStore, IMAPIFolder or IMessage, which
    // ComPtr::As reaches. MAPI_E_NOT_FOUND when the entry does not exist (any
    // more); MAPI_E_CALL_FAILED when it could not be read (a disk error), which
    // says nothing of whether it exists.
    virtual HRESULT OpenEntry(ULONG entryIdSize, const ENTRYID* entryId, const IID* iid,
                              ULONG flags, ULONG* objectType, IUnknown** object) = 0;
    // Registers `sink` for the events of `eventMask` (fnevObject...) in the
    // store `entryId` names, or in every store when it is null. The session
    // holds a reference to the sink until Unadvise or Logoff.
    // *connection gets the registration's number (never 0).
    virtual HRESULT Advise(ULONG entryIdSize, const ENTRYID* entryId, ULONG eventMask,
                           IMAPIAdviseSink* sink, ULONG* connection) = 0;
    // Ends a registration; its sink is called no more, not even for events
    // already on their way. MAPI_E_NOT_FOUND for an unknown number.
    virtual HRESULT Unadvise(ULONG connection) = 0;
    // Ends the session's registrations. The session must still be released.
    virtual HRESULT Logoff(ULONG_PTR uiParam, ULONG flags, ULONG reserved) = 0;
};

// Prepares the messaging service for this program. Optional: MAPILogonEx
// works without it. Calls nest; each needs its MAPIUninitialize.
HRESULT MAPIInitialize(void* init);
void MAPIUninitialize();

// Logs on to the device's messaging service (creating messages.db when it
// is missing). The profile, password and flags are ignored. *session is
// owned by the caller: Logoff, then Release. MAPI_E_LOGON_FAILED when
// messages.db cannot be opened.
HRESULT MAPILogonEx(ULONG_PTR uiParam, const char16_t* profileName, const char16_t* password,
                    ULONG flags, IMAPISession** session);

#pragma GCC visibility pop
