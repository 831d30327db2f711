// Sessions and the library calls of the messaging service.
#include <algorithm>
#include <mutex>

#include "platform/messaging/MapiNotifier.h"
#include "platform/messaging/MapiObjects.h"

namespace platform::mapi {
namespace {

// One logon. The database is shared with the objects and tables opened through the session, so
// these can outlive it; the advise registrations belong to the session and end with it.
class Session final : public MapiComObject<IMAPISession> {
public:
    explicit Session(std::shared_ptr<MessageDatabase> db) : db_(std::move(db)) {}
    // Covers a session released without Logoff; after a Logoff there is nothing left to remove.
    ~Session() override { EndRegistrations(); }

    const std::shared_ptr<MessageDatabase>& Database() const { return db_; }

    HRESULT GetMsgStoresTable(ULONG, IMAPITable** table) override {
        if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        if (Fails("GetMsgStoresTable")) return MAPI_E_CALL_FAILED;
        // The row source captures its own shared pointer instead of `this`, because it may run
        // after the session has been released.
        auto db = db_;
        *table = NewTable(db_, {[db](std::span<const ULONG>) {
                                    std::vector<TableRow> rows;
                                    for (ObjectRef& store : db->Stores()) rows.push_back({std::move(store), std::nullopt});
                                    return rows;
                                },
                                {PR_ENTRYID, PR_DISPLAY_NAME}});
        return S_OK;
    }

    HRESULT OpenMsgStore(ULONG_PTR, ULONG entryIdSize, const ENTRYID* entryId, const IID*, ULONG,
                         IMsgStore** store) override {
        if (store == nullptr) return MAPI_E_INVALID_PARAMETER;
        *store = nullptr;
        if (Fails("OpenMsgStore")) return MAPI_E_CALL_FAILED;
        if (entryId == nullptr) return MAPI_E_INVALID_ENTRYID;
        bool failed = false;
        // `found` is empty both for an unknown id and for a failed read, so `failed` has to be
        // tested first. The id of a folder or message is found but has another type, and gives
        // MAPI_E_NOT_FOUND too.
        std::optional<ObjectRef> found = db_->Find(std::span<const BYTE>(entryId, entryIdSize), &failed);
        if (failed) return MAPI_E_CALL_FAILED;
        if (!found || found->type != MAPI_STORE) return MAPI_E_NOT_FOUND;
        *store = NewStore(db_, std::move(*found));
        return S_OK;
    }

    HRESULT CreateMsgStore(const char16_t* displayName, ULONG, IMsgStore** store) override {
        if (store == nullptr) return MAPI_E_INVALID_PARAMETER;
        *store = nullptr;
        if (Fails("CreateMsgStore")) return MAPI_E_CALL_FAILED;
        if (displayName == nullptr) return MAPI_E_INVALID_PARAMETER;
        std::optional<ObjectRef> created = db_->CreateStore(displayName);
        if (!created) return MAPI_E_CALL_FAILED;
        *store = NewStore(db_, std::move(*created));
        return S_OK;
    }

    HRESULT OpenEntry(ULONG entryIdSize, const ENTRYID* entryId, const IID*, ULONG, ULONG* objectType,
                      IUnknown** object) override {
        if (object == nullptr) return MAPI_E_INVALID_PARAMETER;
        *object = nullptr;
        if (Fails("OpenEntry")) return MAPI_E_CALL_FAILED;
        // The length is checked before the database is asked: a 15-byte id gives
        // MAPI_E_INVALID_ENTRYID, while a well-formed id that names nothing gives MAPI_E_NOT_FOUND
        // below.
        if (entryId == nullptr || entryIdSize != kEntryIdSize) return MAPI_E_INVALID_ENTRYID;
        // The object and its properties (a message's recipients and
        // attachments too) come in one read; a message keeps them.
        // A read that fails is no answer: the object may well be there.
        bool failed = false;
        std::optional<FoundObject> found =
            db_->FindWithParts(std::span<const BYTE>(entryId, entryIdSize), &failed);
        if (failed) return MAPI_E_CALL_FAILED;
        if (!found) return MAPI_E_NOT_FOUND;
        // Copied out now because the next statement moves `found` away. *objectType is written
        // only on success, so a failed call leaves the caller's value as it was.
        ULONG type = found->object.type;
        *object = NewObjectFor(db_, std::move(*found));
        if (*object == nullptr) return MAPI_E_NOT_FOUND;
        if (objectType != nullptr) *objectType = type;
        return S_OK;
    }

    HRESULT Advise(ULONG entryIdSize, const ENTRYID* entryId, ULONG eventMask, IMAPIAdviseSink* sink,
                   ULONG* connection) override {
        if (connection == nullptr || sink == nullptr) return MAPI_E_INVALID_PARAMETER;
        *connection = 0;
        if (Fails("Advise")) return MAPI_E_CALL_FAILED;
        // Stays empty when no entry id is given (null or of length 0), which registers the sink
        // for every store. The lookup runs before mutex_ is taken.
        EntryId store;
        if (entryId != nullptr && entryIdSize > 0) {
            std::optional<ObjectRef> found = db_->Find(std::span<const BYTE>(entryId, entryIdSize));
            if (!found || found->type != MAPI_STORE) return MAPI_E_NOT_FOUND;
            store = found->eid;
        }
        std::lock_guard lock(mutex_);
        // The notifier is fetched on the first Advise, and again on the first one after a Logoff,
        // which gives it up. Holding the lock until the number is recorded keeps a concurrent
        // Logoff from missing this registration.
        if (!notifier_) notifier_ = Notifier::ForFile(db_->File());
        *connection = notifier_->Add(std::move(store), eventMask, sink, db_->LastEventSeq());
        connections_.push_back(*connection);
        return S_OK;
    }

    HRESULT Unadvise(ULONG connection) override {
        if (Fails("Unadvise")) return MAPI_E_CALL_FAILED;
        std::lock_guard lock(mutex_);
        // Only numbers this session handed out are accepted; one from another session, or one
        // already ended, gives MAPI_E_NOT_FOUND and leaves the notifier untouched.
        auto found = std::find(connections_.begin(), connections_.end(), connection);
        if (found == connections_.end() || !notifier_) return MAPI_E_NOT_FOUND;
        connections_.erase(found);
        notifier_->Remove(connection);
        return S_OK;
    }

    HRESULT Logoff(ULONG_PTR, ULONG, ULONG) override {
        if (Fails("Logoff")) return MAPI_E_CALL_FAILED;
        EndRegistrations();
        return S_OK;
    }

private:
    bool Fails(const char* method) const { return mapi::Fails("IMAPISession", method); }

    // Takes the notifier and the numbers out under the lock, then removes the sinks with the lock
    // released. A second call finds a null notifier and returns, so Logoff followed by the
    // destructor removes each registration once.
    void EndRegistrations() {
        std::shared_ptr<Notifier> notifier;
        std::vector<ULONG> connections;
        {
            std::lock_guard lock(mutex_);
            notifier = std::move(notifier_);
            connections.swap(connections_);
        }
        if (!notifier) return;
        for (ULONG connection : connections) notifier->Remove(connection);
    }

    std::shared_ptr<MessageDatabase> db_;
    // Guards notifier_ and connections_. db_ needs no lock here, as it is set in the constructor
    // and not reassigned.
    std::mutex mutex_;
    std::shared_ptr<Notifier> notifier_;
    std::vector<ULONG> connections_;
};

}  // namespace

IMAPISession* NewSession(std::shared_ptr<MessageDatabase> db) { return new Session(std::move(db)); }

// The cast yields null for a null session as well as for another implementation of IMAPISession,
// so callers such as MessageReadScope get an empty pointer in both cases.
std::shared_ptr<MessageDatabase> DatabaseOf(IMAPISession* session) {
    auto* ours = dynamic_cast<Session*>(session);
    return ours == nullptr ? nullptr : ours->Database();
}

}  // namespace platform::mapi

// Keeps no count and prepares nothing, which is why MAPIUninitialize has nothing to undo.
HRESULT MAPIInitialize(void*) {
    return platform::ShouldFail("MAPIInitialize") ? MAPI_E_CALL_FAILED : S_OK;
}

void MAPIUninitialize() {}

HRESULT MAPILogonEx(ULONG_PTR, const char16_t*, const char16_t*, ULONG, IMAPISession** session) {
    if (session == nullptr) return MAPI_E_INVALID_PARAMETER;
    *session = nullptr;
    if (platform::ShouldFail("MAPILogonEx")) return MAPI_E_LOGON_FAILED;
    // The database is obtained before a session is created, so a failed logon leaves *session null
    // and nothing to release.
    std::shared_ptr<platform::mapi::MessageDatabase> db =
        platform::mapi::MessageDatabase::ForCurrentDevice();
    if (!db) return MAPI_E_LOGON_FAILED;
    *session = platform::mapi::NewSession(std::move(db));
    return S_OK;
}
