// The device's message stores in messages.db: objects (stores, folders,
// messages, recipients, attachments) with their properties, and the event
// journal. Internal to the platform's messaging service; the interfaces of
// MapiSession.h and its neighbours are built on it.
//
// Every write is one transaction that also appends its event to the journal,
// so the journal's order is the commit order; inside a write batch the writes
// of the batch are one transaction, their events in call order. One object
// per device and process, shared by the sessions and the objects opened
// through them; every method is thread-safe.
//
// Its code is in three files: MessageDatabase.cpp (opening, objects, writes
// and their transactions, write batches), MessageDatabaseProperties.cpp
// (stored and computed properties, their conversion to and from
// SPropValue) and MessageDatabaseJournal.cpp (the event journal).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/messaging/MapiTypes.h"
#include "platform/device/SqliteDatabase.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform::mapi {

using EntryId = std::vector<BYTE>;
inline constexpr std::size_t kEntryIdSize = 16;
// The receive folder's entry id, kept as a store property of our own range
// (0x7C00 on: not listed among a GetProps of all properties).
inline constexpr ULONG kReceiveFolderTag = PROP_TAG(PT_BINARY, 0x7C01);

// One object of the database. `parent` is the folder of a folder or
// message, the message of a recipient or attachment, 0 for stores and root
// folders. `num` is an attachment's number or a recipient's row id.
struct ObjectRef {
    std::int64_t id = 0;
    ULONG type = 0;
    std::int64_t store = 0;
    std::int64_t parent = 0;
    std::int64_t num = 0;
    EntryId eid;
};

// A property value as stored: numbers (PT_I2, PT_LONG, PT_BOOLEAN,
// PT_SYSTIME, PT_I8) in `number`, texts (UTF-16LE, no terminator) and binary
// values in `bytes`. A missing property has the type PT_ERROR and
// number MAPI_E_NOT_FOUND.
struct StoredProp {
    ULONG tag = 0;
    std::int64_t number = 0;
    std::vector<BYTE> bytes;
};

// A recipient or an attachment of a message as read together with the
// message: its object and stored properties, but not an attachment's data
// (PR_ATTACH_DATA_BIN), which most readers of a message never ask for; of
// the data only its size is known, when the attachment has any.
struct MessagePart {
    ObjectRef object;
    std::vector<StoredProp> props;
    std::optional<std::size_t> dataSize;
};

// An object read by entry id in one read: its stored properties and, for a
// message, its recipients and attachments in creation order. `writeCount`
// is the database's WriteCount() at the read.
struct FoundObject {
    ObjectRef object;
    std::vector<StoredProp> props;
    std::vector<MessagePart> recipients;
    std::vector<MessagePart> attachments;
    std::uint64_t writeCount = 0;
};

StoredProp MissingProp(ULONG tag);
// The stored form of a value given to SetProps; false for a value that is not stored.
bool ToStoredProp(const SPropValue& value, StoredProp& stored);
// One new MAPIAllocateBuffer block with the values (texts zero-terminated),
// their texts and bytes inside it; null when there is no memory.
SPropValue* ToPropValues(std::span<const StoredProp> props);
SPropValue* ToPropValues(std::span<const StoredProp* const> props);

// What an event carries, in the journal and to the advise sinks.
struct Event {
    std::int64_t seq = 0;
    ULONG type = 0;
    ULONG objectType = 0;
    EntryId store;
    EntryId eid;
    EntryId parent;
    EntryId oldEid;
    EntryId oldParent;
    std::vector<ULONG> tags;
};

class MessageDatabase {
public:
    // The database of the current device (platform::DeviceRoot()), opened
    // and, when new, set up with the store "SMS". Null when it cannot be opened.
    static std::shared_ptr<MessageDatabase> ForCurrentDevice();

    MessageDatabase() = default;
    ~MessageDatabase();
    MessageDatabase(const MessageDatabase&) = delete;
    MessageDatabase& operator=(const MessageDatabase&) = delete;

    const std::filesystem::path& File() const { return file_; }

    // ---- Reading ----
    // For the life of a ReadScope the reads of the calling thread are one
    // read transaction: SQLite takes and gives back the database's read lock
    // once instead of for every statement, and the reads see one state of
    // the stores (what other programs commit meanwhile shows after the
    // scope). The thread holds the database for the scope, as it does for
    // one call. Scopes nest; inside a write batch or a write they join it. A
    // write inside a scope ends its read transaction first, and the reads
    // after it run one by one again. A scope covers reads made at once: it
    // never wraps a wait for another program.
    class ReadScope {
    public:
        explicit ReadScope(MessageDatabase& db);
        ~ReadScope();
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        MessageDatabase& db_;
    };

    // A look-up whose read fails (a disk error) finds nothing, as a missing
    // object does; where `failed` is given it is set to whether the read
    // failed, so that a caller tells the two apart.
    std::optional<ObjectRef> Find(std::span<const BYTE> eid, bool* failed = nullptr);
    std::optional<ObjectRef> FindById(std::int64_t id);
    // Direct children of `parent` of `type`, in creation order.
    std::vector<ObjectRef> Children(std::int64_t parent, ULONG type);
    std::vector<ObjectRef> Stores();
    std::optional<ObjectRef> RootFolder(std::int64_t store);
    // The child folder of that name; `failed` as for Find.
    std::optional<ObjectRef> ChildFolder(std::int64_t parent, std::u16string_view name, bool* failed = nullptr);
    // The values of `tags` in that order (computed ones included, missing
    // ones as MissingProp); with no tags every stored and computed property.
    std::vector<StoredProp> ReadProps(const ObjectRef& object, std::span<const ULONG> tags);
    // The same from `stored`, the object's stored properties read before.
    std::vector<StoredProp> ReadProps(const ObjectRef& object, std::span<const ULONG> tags,
                                      std::span<const StoredProp> stored);
    // ReadProps from `stored` without copying the values: each points into
    // `stored` or, for a computed or missing one, into `made` (emptied
    // first), which must outlive the result as `stored` must.
    std::vector<const StoredProp*> SelectProps(const ObjectRef& object, std::span<const ULONG> tags,
                                               std::span<const StoredProp> stored, std::vector<StoredProp>& made);
    // Every stored property of the object, in tag order.
    std::vector<StoredProp> StoredProps(std::int64_t object);
    // The object with that entry id with its stored properties and, for a
    // message, its parts (FoundObject), in one read; `failed` as for Find.
    std::optional<FoundObject> FindWithParts(std::span<const BYTE> eid, bool* failed = nullptr);
    // The children of `parent` of `type` with those of their stored
    // properties that `tags` names, in one read.
    std::vector<std::pair<ObjectRef, std::vector<StoredProp>>> ChildrenWithProps(
        std::int64_t parent, ULONG type, std::span<const ULONG> tags);
    // One stored property, or nullopt.
    std::optional<StoredProp> ReadProp(const ObjectRef& object, ULONG tag);
    std::int64_t LastEventSeq();
    // How many writes this process has begun on the database so far, through
    // any session or object (a write batch counts each of its writes, and its
    // end). What was read while the count stood where it stands now is still
    // what the database holds for this process, unless another program wrote.
    std::uint64_t WriteCount() const { return writeCount_.load(std::memory_order_acquire); }

    // ---- Writing: false on a database error, nothing changed then (inside
    // a write batch the whole batch is undone) ----
    std::optional<ObjectRef> CreateStore(std::u16string_view name);
    // A folder of that name under `parent` that is there already is returned
    // instead, with *existed set (when given).
    std::optional<ObjectRef> CreateFolder(const ObjectRef& parent, std::u16string_view name,
                                          bool* existed = nullptr);
    bool DeleteFolder(const ObjectRef& folder);
    std::optional<ObjectRef> CreateMessage(const ObjectRef& folder);
    // Writes and removes properties of any object in one transaction.
    bool WriteProps(const ObjectRef& object, std::span<const StoredProp> props,
                    std::span<const ULONG> removed);
    // Appends recipients, each a list of values; with `replace` the old ones go first.
    bool AddRecipients(const ObjectRef& message, const std::vector<std::vector<StoredProp>>& recipients,
                       bool replace);
    bool RemoveRecipients(const ObjectRef& message, std::span<const std::int64_t> rowIds);
    std::optional<ObjectRef> CreateAttachment(const ObjectRef& message);
    bool DeleteAttachment(const ObjectRef& attachment);
    // Moves or copies the message into `folder`, checked inside the write:
    // S_OK; MAPI_E_NOT_FOUND when the folder or the message is gone (a
    // message is never put into a deleted folder, where no table would show
    // it again); MAPI_E_CALL_FAILED on a database error. Nothing changes on
    // failure.
    HRESULT MoveMessage(const ObjectRef& message, const ObjectRef& folder);
    HRESULT CopyMessage(const ObjectRef& message, const ObjectRef& folder);
    bool DeleteMessage(const ObjectRef& message);

    // ---- Write batches (see MapiWriteBatch.h) ----
    // Starts a batch level on the calling thread, which then holds the
    // database for this process until the matching EndBatch: calls of other
    // threads wait. The outermost level begins one transaction that every
    // write of the batch joins; inner levels join it too. A write that fails
    // inside the batch undoes the whole batch, and the batch's later writes
    // fail. False when the level cannot begin; nothing is held then.
    bool BeginBatch();
    // Ends the innermost level; without `keep` the whole batch is undone.
    // The outermost level commits. Returns whether the batch's changes are
    // still kept: false once the batch was undone or its commit failed.
    bool EndBatch(bool keep);
    // The levels of the batch open on the calling thread, which must hold one.
    int BatchDepth() const { return batchDepth_; }
    // For a message just submitted: true when the calling thread holds a
    // batch, whose commit then tells the SMS transport (SmsTransportWake.h);
    // false when the caller tells it now.
    bool TellTransportAtBatchEnd();

private:
    class Transaction;
    // Ends the read transaction of the open ReadScopes, if one is open.
    void EndRead();
    // The folder as stored now, or nullopt when it is gone (or no folder).
    std::optional<ObjectRef> LiveFolder(const ObjectRef& folder);

    bool Open(const std::filesystem::path& file);
    void PruneJournal();
    bool SetUpNewDevice();
    std::optional<ObjectRef> InsertObject(ULONG type, std::int64_t store, std::int64_t parent,
                                          std::int64_t num, bool withEntryId);
    bool PutProp(std::int64_t object, const StoredProp& prop);
    void FailBatch();
    // After a commit: tells the journal's watchers when it added events.
    void Committed();
    // Rolls the open transaction back.
    void RollBack();
    bool PutProps(std::int64_t object, std::span<const StoredProp* const> props);
    bool RemoveProps(std::int64_t object, std::span<const ULONG> tags);
    // The cached statement for `rows` rows, prepared from sql(rows) at first use.
    SqliteStatement& RowsStatement(std::vector<SqliteStatement>& cache, std::size_t rows,
                                   std::string (*sql)(std::size_t));
    static constexpr std::size_t kRowsPerStatement = 16;
    bool CopyProps(std::int64_t from, std::int64_t to);
    bool DeleteObjectTree(std::int64_t id);
    // Appends the event; with `mustExist`, only while that object exists
    // (false when it is gone).
    bool Journal(ULONG type, const ObjectRef& object, std::span<const ULONG> tags,
                 const EntryId& oldEid = {}, const EntryId& oldParent = {}, std::int64_t mustExist = 0);
    EntryId EntryIdOf(std::int64_t id);
    std::optional<ObjectRef> CreateStoreLocked(std::u16string_view name);
    std::optional<ObjectRef> CreateFolderLocked(const ObjectRef& parent, std::u16string_view name);
    std::optional<StoredProp> ComputedProp(const ObjectRef& object, ULONG tag);
    bool IsComputed(const ObjectRef& object, ULONG tag) const;

    std::recursive_mutex mutex_;
    std::filesystem::path file_;
    SqliteDatabase db_;
    SqliteStatement findByEid_;
    SqliteStatement findWithParts_;
    SqliteStatement childrenWithProps_;
    SqliteStatement findById_;
    SqliteStatement children_;
    SqliteStatement childFolder_;
    SqliteStatement props_;
    SqliteStatement prop_;
    SqliteStatement putProp_;
    SqliteStatement insertObject_;
    SqliteStatement insertEvent_;
    SqliteStatement hasChildFolder_;
    SqliteStatement countChildren_;
    std::vector<SqliteStatement> putProps_;      // by number of rows
    std::vector<SqliteStatement> removeProps_;   // by number of tags
    SqliteStatement begin_;
    SqliteStatement beginRead_;
    SqliteStatement commit_;
    SqliteStatement rollback_;
    // ReadScopes open on the thread holding mutex_, and whether their read
    // transaction is open.
    int readDepth_ = 0;
    bool readOpen_ = false;
    std::atomic<std::uint64_t> writeCount_{0};
    // Levels of the write batch that the thread holding mutex_ has open, and
    // whether that batch was undone.
    int batchDepth_ = 0;
    bool batchFailed_ = false;
    // Whether the open transaction added events to the journal.
    bool journaled_ = false;
    // Whether the open batch submitted a message, so that the SMS
    // transport is told once the batch is committed.
    bool submittedInBatch_ = false;
};

}  // namespace platform::mapi

#pragma GCC visibility pop
