// The phone's view of its message stores, for the phone's own programs: the
// session, the SMS store and its standard folders, every folder with its
// folder path, messages by entry id, and entry ids as hex text.
//
// Failures are reported as results (false, empty) with a message on
// standard error; the phone's programs never end through FatalError.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/messaging/MapiSession.h"

namespace phone {

using EntryId = std::vector<BYTE>;

// Upper-case hex of the entry id's bytes: what `list` prints and the
// commands take.
std::string EntryIdHex(std::span<const BYTE> entryId);
// The bytes of a hex entry id (either letter case); nothing for other text.
std::optional<EntryId> ParseEntryIdHex(const std::string& hex);

// A logged-on session of the device's messaging service.
class PhoneSession {
public:
    // Logs on; Valid() says whether it worked (the reason is on stderr).
    PhoneSession();
    ~PhoneSession();
    PhoneSession(const PhoneSession&) = delete;
    PhoneSession& operator=(const PhoneSession&) = delete;

    bool Valid() const { return static_cast<bool>(session_); }
    IMAPISession* Get() const { return session_.Get(); }

    // The store "SMS" that every phone has from the factory.
    ComPtr<IMsgStore> SmsStore() const;

private:
    ComPtr<IMAPISession> session_;
};

struct FolderInfo {
    std::u16string path;   // folder path: store name, then folders below IPM.Root, joined by "/"
    EntryId entryId;
};

// Every folder of every store below its top of information store, stores in
// creation order, folders depth first.
std::vector<FolderInfo> AllFolders(IMAPISession* session);

// The entry id that a store property (PR_IPM_OUTBOX_ENTRYID, ...) names, or
// empty.
EntryId StoreFolderId(IMsgStore* store, ULONG tag);

// Opens a folder or message by entry id through the session; null when it
// is not one.
ComPtr<IMAPIFolder> OpenFolder(IMAPISession* session, std::span<const BYTE> entryId);
ComPtr<IMessage> OpenMessage(IMAPISession* session, std::span<const BYTE> entryId);

// The folder path of a folder (as GetMyFolder builds it), or "" when the
// chain cannot be walked.
std::u16string FolderPathOf(IMAPISession* session, std::span<const BYTE> folderId);

// Reads properties into a holder; empty when GetProps fails.
MapiBuffer<SPropValue> ReadProps(IMAPIProp* object, std::initializer_list<ULONG> tags);
// The text or binary of a value when it has `tag`, else nothing / empty.
std::optional<std::u16string> TextValue(const SPropValue& value, ULONG tag);
EntryId BinaryValue(const SPropValue& value, ULONG tag);

// The current time as a file time.
FILETIME Now();

}  // namespace phone
