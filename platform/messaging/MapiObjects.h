// The objects behind the messaging interfaces: reference counting, the
// property calls every object shares, and the classes of sessions, stores,
// folders, messages, attachments, tables and streams. Internal to the
// platform's messaging service.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/FailureInjection.h"
#include "platform/messaging/MapiSession.h"
#include "platform/messaging/MessageDatabase.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform::mapi {

// IUnknown for a messaging object that implements `Interface` and answers
// QueryInterface for it, for each of `Bases` and for IUnknown, as COM's own
// objects do: E_POINTER for a null out pointer, E_NOINTERFACE (and null) for
// any other interface. Not ComObject (Com.h), whose classes answer a null
// out pointer with E_INVALIDARG, as the system's own COM classes must.
template <class Interface, class... Bases>
class MapiComObject : public Interface {
public:
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (iid == Interface::kIid || ((iid == Bases::kIid) || ...) || iid == IUnknown::kIid) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

protected:
    MapiComObject() = default;
    ~MapiComObject() override = default;

private:
    std::atomic<ULONG> references_{1};
};

// Whether the named call of interface `prefix` must fail ("IMessage" + "::GetProps").
bool Fails(const char* prefix, const char* method);

// The stored properties of an object as read when it was opened, shared with
// the streams opened on it; emptied at the object's first change, after
// which reads go to the database again.
using PropSnapshot = std::shared_ptr<std::optional<std::vector<StoredProp>>>;

// GetProps, SetProps, DeleteProps and OpenProperty on one database object.
template <class Interface>
class PropObject : public MapiComObject<Interface, IMAPIProp> {
public:
    HRESULT GetProps(const SPropTagArray* tags, ULONG flags, ULONG* count,
                     SPropValue** values) override;
    HRESULT SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) override;
    HRESULT DeleteProps(const SPropTagArray* tags, SPropProblemArray** problems) override;
    HRESULT OpenProperty(ULONG tag, const IID* iid, ULONG interfaceOptions, ULONG flags,
                         IStream** stream) override;

    const ObjectRef& Ref() const { return ref_; }
    const std::shared_ptr<MessageDatabase>& Database() const { return db_; }

protected:
    PropObject(std::shared_ptr<MessageDatabase> db, ObjectRef ref, const char* name,
               std::optional<std::vector<StoredProp>> snapshot = std::nullopt)
        : db_(std::move(db)), ref_(std::move(ref)), name_(name),
          snapshot_(std::make_shared<std::optional<std::vector<StoredProp>>>(std::move(snapshot))) {}
    bool Fails(const char* method) const { return mapi::Fails(name_, method); }

    std::shared_ptr<MessageDatabase> db_;
    ObjectRef ref_;
    const char* name_;
    PropSnapshot snapshot_;
};

// The rows of a table: what to list, and the columns unless SetColumns says
// otherwise (empty: every property of each row).
// A row of a table: its object, and its stored properties when they were
// read together with the rows.
struct TableRow {
    ObjectRef object;
    std::optional<std::vector<StoredProp>> props;
};

struct TableSource {
    // The rows for these columns.
    std::function<std::vector<TableRow>(std::span<const ULONG> columns)> rows;
    std::vector<ULONG> columns;
};

// The recipients and attachments of a message as read when it was opened
// (FoundObject), shared with the tables opened on it. They stand for the
// database only while its WriteCount() is still `writeCount`: after any
// write of this process the tables read the database again. (A write of
// another program meanwhile is not seen, as the message's own properties
// read at its opening are not.)
struct MessageParts {
    std::vector<MessagePart> recipients;
    std::vector<MessagePart> attachments;
    std::uint64_t writeCount = 0;

    bool Current(const MessageDatabase& db) const { return db.WriteCount() == writeCount; }
};

IMAPITable* NewTable(std::shared_ptr<MessageDatabase> db, TableSource source);
IStream* NewStream(std::shared_ptr<MessageDatabase> db, ObjectRef object, ULONG tag,
                   std::vector<BYTE> bytes, bool writable, PropSnapshot snapshot);
IMsgStore* NewStore(std::shared_ptr<MessageDatabase> db, ObjectRef store);
IMAPIFolder* NewFolder(std::shared_ptr<MessageDatabase> db, ObjectRef folder);
IMessage* NewMessage(std::shared_ptr<MessageDatabase> db, ObjectRef message,
                     std::optional<std::vector<StoredProp>> snapshot = std::nullopt,
                     std::shared_ptr<const MessageParts> parts = nullptr);
IAttach* NewAttach(std::shared_ptr<MessageDatabase> db, ObjectRef attachment);
IMAPISession* NewSession(std::shared_ptr<MessageDatabase> db);

// Opens a store, folder or message object for `object` as an IUnknown; a
// message keeps `props` as its snapshot.
IUnknown* NewObjectFor(const std::shared_ptr<MessageDatabase>& db, const ObjectRef& object,
                       std::optional<std::vector<StoredProp>> props = std::nullopt);
// The same for an object read with FoundObject: a message also keeps its parts.
IUnknown* NewObjectFor(const std::shared_ptr<MessageDatabase>& db, FoundObject found);

// The database behind a session of this service, or null.
std::shared_ptr<MessageDatabase> DatabaseOf(IMAPISession* session);

// The object behind a folder interface of this service, or null.
const ObjectRef* FolderRefOf(IMAPIFolder* folder);

// ---- PropObject ----

template <class Interface>
HRESULT PropObject<Interface>::GetProps(const SPropTagArray* tags, ULONG, ULONG* count,
                                        SPropValue** values) {
    if (count == nullptr || values == nullptr) return MAPI_E_INVALID_PARAMETER;
    *count = 0;
    *values = nullptr;
    if (Fails("GetProps")) return MAPI_E_CALL_FAILED;
    std::span<const ULONG> asked;
    if (tags != nullptr) asked = std::span<const ULONG>(tags->aulPropTag, tags->cValues);
    SPropValue* block = nullptr;
    std::size_t found = 0;
    if (*snapshot_) {
        std::vector<StoredProp> made;
        std::vector<const StoredProp*> props = db_->SelectProps(ref_, asked, **snapshot_, made);
        block = ToPropValues(props);
        found = props.size();
    } else {
        std::vector<StoredProp> props = db_->ReadProps(ref_, asked);
        block = ToPropValues(props);
        found = props.size();
    }
    if (block == nullptr) return MAPI_E_NOT_ENOUGH_MEMORY;
    *count = static_cast<ULONG>(found);
    *values = block;
    return S_OK;
}

template <class Interface>
HRESULT PropObject<Interface>::SetProps(ULONG count, const SPropValue* values, SPropProblemArray** problems) {
    if (problems != nullptr) *problems = nullptr;
    if (Fails("SetProps")) return MAPI_E_CALL_FAILED;
    if (count > 0 && values == nullptr) return MAPI_E_INVALID_PARAMETER;
    std::vector<StoredProp> written;
    std::vector<ULONG> removed;
    for (ULONG i = 0; i < count; ++i) {
        StoredProp stored;
        if (ToStoredProp(values[i], stored)) {
            written.push_back(std::move(stored));
        } else if (PROP_TYPE(values[i].ulPropTag) == PT_UNICODE) {
            removed.push_back(values[i].ulPropTag);  // a null text: no text
        }
    }
    snapshot_->reset();
    return db_->WriteProps(ref_, written, removed) ? S_OK : MAPI_E_CALL_FAILED;
}

template <class Interface>
HRESULT PropObject<Interface>::DeleteProps(const SPropTagArray* tags, SPropProblemArray** problems) {
    if (problems != nullptr) *problems = nullptr;
    if (Fails("DeleteProps")) return MAPI_E_CALL_FAILED;
    if (tags == nullptr) return MAPI_E_INVALID_PARAMETER;
    std::span<const ULONG> removed(tags->aulPropTag, tags->cValues);
    snapshot_->reset();
    return db_->WriteProps(ref_, {}, removed) ? S_OK : MAPI_E_CALL_FAILED;
}

template <class Interface>
HRESULT PropObject<Interface>::OpenProperty(ULONG tag, const IID* iid, ULONG, ULONG flags,
                                            IStream** stream) {
    if (stream == nullptr) return MAPI_E_INVALID_PARAMETER;
    *stream = nullptr;
    if (Fails("OpenProperty")) return MAPI_E_CALL_FAILED;
    if (iid != nullptr && !(*iid == IStream::kIid || *iid == IUnknown::kIid)) {
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    }
    bool streamable = PROP_TYPE(tag) == PT_UNICODE || PROP_TYPE(tag) == PT_BINARY;
    if (!streamable || (ref_.type != MAPI_MESSAGE && ref_.type != MAPI_ATTACH)) {
        return MAPI_E_NO_SUPPORT;
    }
    std::vector<BYTE> bytes;
    if ((flags & MAPI_CREATE) == 0) {
        if (*snapshot_) {
            for (const StoredProp& stored : **snapshot_) {
                if (stored.tag == tag) bytes = stored.bytes;
            }
        } else if (std::optional<StoredProp> stored = db_->ReadProp(ref_, tag)) {
            bytes = std::move(stored->bytes);
        }
    }
    *stream = NewStream(db_, ref_, tag, std::move(bytes), (flags & (MAPI_MODIFY | MAPI_CREATE)) != 0,
                        snapshot_);
    return S_OK;
}

}  // namespace platform::mapi

#pragma GCC visibility pop
