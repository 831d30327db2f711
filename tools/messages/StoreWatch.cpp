/*
 * Registers a sink with the session and turns each object notification into a StoreChange for the
 * listener. The constructor registers and the destructor unregisters, with a connection number of
 * 0 standing for no registration in between.
 */
#include "tools/messages/StoreWatch.h"

#include "platform/messaging/MapiSession.h"

namespace messages {
namespace {

EntryId Bytes(const ENTRYID* id, ULONG size) {
    // An id that a notification does not carry becomes an empty EntryId.
    if (id == nullptr || size == 0) return {};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(id);
    return EntryId(bytes, bytes + size);
}

class ChangeSink final : public ComObject<IMAPIAdviseSink> {
public:
    explicit ChangeSink(StoreWatch::Listener listener) : listener_(std::move(listener)) {}

    ULONG OnNotify(ULONG count, NOTIFICATION* notifications) override {
        for (ULONG i = 0; i < count; ++i) {
            // The info member is a union; obj is the valid part because kEvents asks for object
            // events alone.
            const OBJECT_NOTIFICATION& object = notifications[i].info.obj;
            StoreChange change;
            change.event = notifications[i].ulEventType;
            change.objectType = object.ulObjType;
            change.object = Bytes(object.lpEntryID, object.cbEntryID);
            change.folder = Bytes(object.lpParentID, object.cbParentID);
            change.oldFolder = Bytes(object.lpOldParentID, object.cbOldParentID);
            listener_(change);
        }
        return 0;
    }

private:
    StoreWatch::Listener listener_;
};

constexpr ULONG kEvents =
    fnevObjectCreated | fnevObjectDeleted | fnevObjectModified | fnevObjectMoved | fnevObjectCopied;

}  // namespace

StoreWatch::StoreWatch(IMAPISession* session, Listener listener) : session_(ComPtr<IMAPISession>::Share(session)) {
    auto* sink = new ChangeSink(std::move(listener));
    // Resetting to 0 on failure is what keeps Active() false and the destructor from
    // unregistering.
    if (FAILED(session_->Advise(0, nullptr, kEvents, sink, &connection_))) connection_ = 0;
    sink->Release();  // the session holds its own reference while registered
}

StoreWatch::~StoreWatch() {
    if (connection_ != 0) session_->Unadvise(connection_);
}

}  // namespace messages
