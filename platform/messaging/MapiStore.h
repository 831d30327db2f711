// IMsgStore: one message store of the device.
//
// Every store has a root folder named like the store; under it the top of
// information store, the folder "IPM.Root" that PR_IPM_SUBTREE_ENTRYID names;
// the store's folders lie below that. Store properties: PR_ENTRYID,
// PR_DISPLAY_NAME, PR_OBJECT_TYPE, PR_IPM_SUBTREE_ENTRYID and, where set,
// PR_IPM_OUTBOX_ENTRYID, PR_IPM_SENTMAIL_ENTRYID, PR_IPM_WASTEBASKET_ENTRYID,
// PR_IPM_DRAFTS_ENTRYID.
// Failure injection names: "IMsgStore::<method>" ("IMsgStore::GetProps",
// "IMsgStore::OpenEntry", "IMsgStore::GetReceiveFolder", ...).
#pragma once

#include "platform/messaging/MapiFolder.h"
#include "platform/messaging/MapiProp.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

class IMsgStore : public IMAPIProp {
public:
    static constexpr IID kIid = {0x9E1D0009, 0x4D51, 0x4C6D,
                                 {0x8A, 0x10, 0x51, 0x4D, 0x41, 0x50, 0x49, 0x09}};

    // Opens a folder or message of this store by entry id (null or empty:
    // the root folder). *objectType gets MAPI_FOLDER or MAPI_MESSAGE;
    // *object (owned by the caller) is an IMAPIFolder or IMessage, which
    // ComPtr::As reaches. MAPI_E_NOT_FOUND when the entry is not in this store;
    // MAPI_E_CALL_FAILED when it could not be read (a disk error).
    virtual HRESULT OpenEntry(ULONG entryIdSize, const ENTRYID* entryId, const IID* iid,
                              ULONG flags, ULONG* objectType, IUnknown** object) = 0;
    // The folder that receives new messages of `messageClass` (every class
    // shares one): *entryId is a new buffer (MAPIFreeBuffer);
    // *explicitClass (may be null) gets the class it was registered for
    // ("" for all), also a new buffer. MAPI_E_NOT_FOUND when none is set.
    virtual HRESULT GetReceiveFolder(const char16_t* messageClass, ULONG flags, ULONG* entryIdSize,
                                     ENTRYID** entryId, char16_t** explicitClass) = 0;
    // Makes the folder the receive folder of the store.
    virtual HRESULT SetReceiveFolder(const char16_t* messageClass, ULONG flags, ULONG entryIdSize,
                                     const ENTRYID* entryId) = 0;
};

#pragma GCC visibility pop
