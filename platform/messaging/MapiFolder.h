// IMAPIFolder: a folder of a message store, holding messages and subfolders.
//
// Folders are found and created by display name, one level at a time.
// PR_ENTRYID, PR_PARENT_ENTRYID, PR_OBJECT_TYPE, PR_SUBFOLDERS and
// PR_CONTENT_COUNT are computed; PR_DISPLAY_NAME is the folder's name.
// Every change is committed when it is made and reported to advise sinks
// (created, deleted, moved, copied) with the object's and its parent
// folder's entry ids.
// Failure injection names: "IMAPIFolder::<method>" ("IMAPIFolder::CreateFolder",
// "IMAPIFolder::GetContentsTable", "IMAPIFolder::CopyMessages", ...).
#pragma once

#include "platform/messaging/MapiMessage.h"
#include "platform/messaging/MapiProp.h"
#include "platform/messaging/MapiTable.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

class IMAPIProgress;

class IMAPIFolder : public IMAPIProp {
public:
    static constexpr IID kIid = {0x9E1D0008, 0x4D51, 0x4C6D,
                                 {0x8A, 0x10, 0x51, 0x4D, 0x41, 0x50, 0x49, 0x08}};

    // The messages of the folder, one row each, in the order they came into
    // it. Default columns: PR_ENTRYID (always the first), PR_SUBJECT,
    // PR_SENDER_EMAIL_ADDRESS, PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_FLAGS.
    virtual HRESULT GetContentsTable(ULONG flags, IMAPITable** table) = 0;
    // The direct subfolders, one row each, in the order they were created.
    // Default columns: PR_ENTRYID, PR_DISPLAY_NAME, PR_SUBFOLDERS.
    virtual HRESULT GetHierarchyTable(ULONG flags, IMAPITable** table) = 0;
    // Creates the subfolder `name` (compared exactly). With OPEN_IF_EXISTS an
    // existing subfolder of that name is opened instead; without it an
    // existing name is MAPI_E_COLLISION. A null name is MAPI_E_INVALID_PARAMETER;
    // an empty name is a name like any other.
    virtual HRESULT CreateFolder(ULONG folderType, const char16_t* name, const char16_t* comment,
                                 const IID* iid, ULONG flags, IMAPIFolder** folder) = 0;
    // Removes the subfolder with that entry id with its messages and subfolders.
    virtual HRESULT DeleteFolder(ULONG entryIdSize, const ENTRYID* entryId, ULONG_PTR uiParam,
                                 IMAPIProgress* progress, ULONG flags) = 0;
    // A new, empty message in this folder, owned by the caller. It has its
    // entry id at once; it has no properties until they are set.
    virtual HRESULT CreateMessage(const IID* iid, ULONG flags, IMessage** message) = 0;
    // Copies (or with MESSAGE_MOVE moves) the listed messages of this folder
    // into `destination`, whole: properties, body, recipients, attachments.
    // A moved message keeps its entry id; a copy gets a new one. Entries that
    // are not messages of this folder are MAPI_E_NOT_FOUND (the others are
    // still handled).
    virtual HRESULT CopyMessages(const ENTRYLIST* messages, const IID* iid,
                                 IMAPIFolder* destination, ULONG_PTR uiParam,
                                 IMAPIProgress* progress, ULONG flags) = 0;
    // Removes the listed messages of this folder.
    virtual HRESULT DeleteMessages(const ENTRYLIST* messages, ULONG_PTR uiParam,
                                   IMAPIProgress* progress, ULONG flags) = 0;
};

#pragma GCC visibility pop
