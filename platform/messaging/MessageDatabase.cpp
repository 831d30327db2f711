#include "platform/messaging/MessageDatabase.h"

#include "platform/messaging/SmsTransportWake.h"

#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <random>

#include "platform/device/Device.h"
#include "platform/messaging/JournalSignal.h"
#include "platform/messaging/MapiAdviseSink.h"
#include "platform/messaging/MessageDatabaseValues.h"

namespace platform::mapi {
namespace {

using stored::BinaryProp;
using stored::ReadValue;
using stored::TextProp;
using stored::Utf16Bytes;

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS objects(
  id INTEGER PRIMARY KEY,
  eid BLOB UNIQUE,
  type INTEGER NOT NULL,
  store INTEGER NOT NULL,
  parent INTEGER,
  num INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS objects_by_parent ON objects(parent, type);
CREATE TABLE IF NOT EXISTS props(
  object INTEGER NOT NULL,
  tag INTEGER NOT NULL,
  value,
  PRIMARY KEY(object, tag)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS events(
  seq INTEGER PRIMARY KEY,
  time INTEGER NOT NULL,
  type INTEGER NOT NULL,
  objtype INTEGER NOT NULL,
  store BLOB, eid BLOB, parent BLOB, oldeid BLOB, oldparent BLOB, tags BLOB);
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value);
)sql";

// The page size of a new messages.db.
constexpr int kPageSize = 1024;

constexpr std::string_view kObjectColumns = "id, type, store, parent, num, eid";

EntryId NewEntryId() {
    thread_local std::mt19937_64 generator([] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), static_cast<unsigned>(::getpid()),
                           static_cast<unsigned>(
                               std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }());
    // The first half counts up with the clock (big-endian), so that new
    // entry ids land at the end of the entry-id index instead of on a random
    // page of it; the random second half keeps ids of one moment apart.
    auto micros = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count());
    EntryId eid(kEntryIdSize);
    for (std::size_t i = 0; i < 8; ++i) eid[i] = static_cast<BYTE>(micros >> (8 * (7 - i)));
    std::uint64_t value = generator();
    std::memcpy(eid.data() + 8, &value, 8);
    return eid;
}

ObjectRef ReadObject(const SqliteStatement& row) {
    ObjectRef object;
    object.id = row.Int(0);
    object.type = static_cast<ULONG>(row.Int(1));
    object.store = row.Int(2);
    object.parent = row.IsNull(3) ? 0 : row.Int(3);
    object.num = row.Int(4);
    object.eid = row.Blob(5);
    return object;
}

std::mutex devicesMutex;
std::map<std::filesystem::path, std::weak_ptr<MessageDatabase>> devices;

}  // namespace

// A write transaction; rolled back unless committed. Writers of all
// processes queue on the database's write lock (BEGIN IMMEDIATE). Inside a
// write batch the change joins the batch's transaction instead; a change
// that fails there undoes the whole batch, so that no part of what the batch
// was writing is ever kept.
class MessageDatabase::Transaction {
public:
    explicit Transaction(MessageDatabase& owner)
        : owner_(owner), inBatch_(owner.batchDepth_ > 0), open_(inBatch_ ? !owner.batchFailed_ : Begin(owner)) {
        // Counted before anything is written: a message's parts read before
        // are no longer known to be what the database holds.
        owner_.writeCount_.fetch_add(1, std::memory_order_acq_rel);
    }
    ~Transaction() {
        if (open_) Undo();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool Open() const { return open_; }
    bool Commit() {
        if (!open_) return false;
        open_ = false;
        if (inBatch_) return true;
        if (owner_.commit_.Run()) {
            owner_.Committed();
            return true;
        }
        owner_.RollBack();
        return false;
    }

private:
    static bool Begin(MessageDatabase& owner) {
        owner.EndRead();
        return owner.begin_.Run();
    }

    void Undo() {
        open_ = false;
        if (inBatch_) {
            owner_.FailBatch();
        } else {
            owner_.RollBack();
        }
    }

    MessageDatabase& owner_;
    bool inBatch_;
    bool open_;
};

MessageDatabase::ReadScope::ReadScope(MessageDatabase& db) : db_(db) {
    db_.mutex_.lock();
    // Inside a batch or a write the reads are part of that transaction.
    if (db_.readDepth_++ == 0 && db_.batchDepth_ == 0 && sqlite3_get_autocommit(db_.db_.Handle()) != 0) {
        db_.readOpen_ = db_.beginRead_.Run();
    }
}

MessageDatabase::ReadScope::~ReadScope() {
    if (--db_.readDepth_ == 0) db_.EndRead();
    db_.mutex_.unlock();
}

void MessageDatabase::EndRead() {
    if (!readOpen_) return;
    readOpen_ = false;
    // A read transaction has nothing to keep; one that does not end must
    // not stay open under the next write.
    if (!commit_.Run()) rollback_.Run();
}

std::shared_ptr<MessageDatabase> MessageDatabase::ForCurrentDevice() {
    std::filesystem::path file = DeviceRoot() / "messages.db";
    std::lock_guard lock(devicesMutex);
    if (auto existing = devices[file].lock()) return existing;
    auto database = std::make_shared<MessageDatabase>();
    if (!database->Open(file)) return nullptr;
    devices[file] = database;
    return database;
}

MessageDatabase::~MessageDatabase() = default;

bool MessageDatabase::Open(const std::filesystem::path& file) {
    file_ = file;
    // Small pages: a change of a message touches a few small rows in several
    // tables, and every commit writes its pages whole into the WAL.
    if (!db_.Open(file, kSchema, kPageSize)) return false;
    // Copying the WAL back costs two syncs and a write of every page it
    // holds; at SQLite's usual 1000 pages a run of writes pays that every
    // hundred messages or so. Much larger WALs slow every read.
    sqlite3_wal_autocheckpoint(db_.Handle(), 16384);
    // Each statement is prepared at its first use: a program that opens the
    // store for one message runs only a few of them.
    std::string columns(kObjectColumns);
    findByEid_ = db_.Statement("SELECT " + columns + " FROM objects WHERE eid = ?1");
    // The object with its properties, then the recipients and attachments
    // of a message with theirs, all in one read; an attachment's data only
    // by its size. Only messages have parts, so the object's own type is
    // not looked at (the index of entry ids alone finds its children). The
    // rows come in the order of the indexes they are read by, which
    // FindWithParts checks rather than paying for a sort.
    // The two part types are neighbours: a range of the index, where a list
    // (IN) would build a table of its values at every read.
    static_assert(MAPI_ATTACH == MAPI_MAILUSER + 1);
    const std::string parts = std::to_string(MAPI_MAILUSER) + " AND " + std::to_string(MAPI_ATTACH);
    const std::string attachmentData =
        "c.type = " + std::to_string(MAPI_ATTACH) + " AND p.tag = " + std::to_string(PR_ATTACH_DATA_BIN);
    findWithParts_ = db_.Statement(
        "SELECT o.id, o.type, o.store, o.parent, o.num, o.eid, p.tag, p.value, NULL FROM objects o "
        "LEFT JOIN props p ON p.object = o.id WHERE o.eid = ?1 "
        "UNION ALL "
        "SELECT c.id, c.type, c.store, c.parent, c.num, c.eid, p.tag, "
        "CASE WHEN " + attachmentData + " THEN NULL ELSE p.value END, "
        "CASE WHEN " + attachmentData + " THEN length(p.value) END FROM objects m "
        "JOIN objects c ON c.parent = m.id AND c.type BETWEEN " + parts + " "
        "LEFT JOIN props p ON p.object = c.id WHERE m.eid = ?1");
    childrenWithProps_ = db_.Statement(
        "SELECT o.id, o.type, o.store, o.parent, o.num, o.eid, p.tag, p.value FROM objects o "
        "LEFT JOIN props p ON p.object = o.id WHERE o.parent = ?1 AND o.type = ?2 ORDER BY o.id, p.tag");
    findById_ = db_.Statement("SELECT " + columns + " FROM objects WHERE id = ?1");
    children_ =
        db_.Statement("SELECT " + columns + " FROM objects WHERE parent IS ?1 AND type = ?2 ORDER BY id");
    childFolder_ = db_.Statement(
        "SELECT o.id, o.type, o.store, o.parent, o.num, o.eid FROM objects o JOIN props p "
        "ON p.object = o.id AND p.tag = ?2 WHERE o.parent = ?1 AND o.type = ?3 AND p.value = ?4 "
        "ORDER BY o.id LIMIT 1");
    props_ = db_.Statement("SELECT tag, value FROM props WHERE object = ?1 ORDER BY tag");
    prop_ = db_.Statement("SELECT value FROM props WHERE object = ?1 AND tag = ?2");
    putProp_ = db_.Statement("INSERT OR REPLACE INTO props(object, tag, value) VALUES(?1, ?2, ?3)");
    insertObject_ =
        db_.Statement("INSERT INTO objects(eid, type, store, parent, num) VALUES(?1, ?2, ?3, ?4, ?5)");
    // The store's and parent's entry ids are looked up by the statement
    // itself, and an event whose object must exist (?10) is not written
    // when it is gone: one statement where there were three or four.
    insertEvent_ = db_.Statement(
        "INSERT INTO events(time, type, objtype, store, eid, parent, oldeid, oldparent, tags) "
        "SELECT ?1, ?2, ?3, coalesce((SELECT eid FROM objects WHERE id = ?4), x''), ?5, "
        "coalesce((SELECT eid FROM objects WHERE id = ?6), x''), ?7, ?8, ?9 "
        "WHERE ?10 IS NULL OR EXISTS (SELECT 1 FROM objects WHERE id = ?10)");
    begin_ = db_.Statement("BEGIN IMMEDIATE");
    beginRead_ = db_.Statement("BEGIN");
    commit_ = db_.Statement("COMMIT");
    rollback_ = db_.Statement("ROLLBACK");
    hasChildFolder_ = db_.Statement("SELECT 1 FROM objects WHERE parent = ?1 AND type = ?2 LIMIT 1");
    countChildren_ = db_.Statement("SELECT count(*) FROM objects WHERE parent = ?1 AND type = ?2");
    ReadScope reading(*this);
    PruneJournal();
    return SetUpNewDevice();
}

// A new messages.db gets the store "SMS" with the phone's standard folders.
// A device that is set up is told by a read; otherwise the check and the
// set-up are one transaction, so two programs starting at once set it up once.
bool MessageDatabase::SetUpNewDevice() {
    SqliteStatement done = db_.Prepare("SELECT 1 FROM meta WHERE name = 'setup'");
    if (done.Step()) return true;
    done.Reset();
    Transaction transaction(*this);
    if (!transaction.Open()) return false;
    if (done.Step()) return true;
    done.Reset();
    std::optional<ObjectRef> store = CreateStoreLocked(u"SMS");
    if (!store) return false;
    std::optional<StoredProp> subtreeId = ReadProp(*store, PR_IPM_SUBTREE_ENTRYID);
    std::optional<ObjectRef> top = subtreeId ? Find(subtreeId->bytes) : std::nullopt;
    if (!top) return false;
    std::vector<StoredProp> storeProps;
    const std::pair<const char16_t*, ULONG> folders[] = {
        {u"Inbox", kReceiveFolderTag},
        {u"Outbox", PR_IPM_OUTBOX_ENTRYID},
        {u"Sent Items", PR_IPM_SENTMAIL_ENTRYID},
        {u"Drafts", PR_IPM_DRAFTS_ENTRYID},
        {u"Deleted Items", PR_IPM_WASTEBASKET_ENTRYID}};
    for (const auto& [name, tag] : folders) {
        std::optional<ObjectRef> folder = CreateFolderLocked(*top, name);
        if (!folder || !PutProp(store->id, BinaryProp(tag, folder->eid))) return false;
    }
    if (!db_.Execute("INSERT INTO meta(name, value) VALUES('setup', 1)")) return false;
    return transaction.Commit();
}

std::optional<ObjectRef> MessageDatabase::Find(std::span<const BYTE> eid, bool* failed) {
    std::lock_guard lock(mutex_);
    if (failed != nullptr) *failed = false;
    if (eid.empty()) return std::nullopt;
    findByEid_.BindBlob(1, eid.data(), eid.size());
    std::optional<ObjectRef> found;
    if (findByEid_.Step()) found = ReadObject(findByEid_);
    if (failed != nullptr) *failed = findByEid_.Failed();
    findByEid_.Reset();
    return found;
}

std::optional<ObjectRef> MessageDatabase::FindById(std::int64_t id) {
    std::lock_guard lock(mutex_);
    findById_.Bind(1, id);
    std::optional<ObjectRef> found;
    if (findById_.Step()) found = ReadObject(findById_);
    findById_.Reset();
    return found;
}

std::vector<ObjectRef> MessageDatabase::Children(std::int64_t parent, ULONG type) {
    std::lock_guard lock(mutex_);
    if (parent == 0) {
        children_.BindNull(1);
    } else {
        children_.Bind(1, parent);
    }
    children_.Bind(2, static_cast<std::int64_t>(type));
    std::vector<ObjectRef> found;
    while (children_.Step()) found.push_back(ReadObject(children_));
    children_.Reset();
    return found;
}

std::vector<ObjectRef> MessageDatabase::Stores() { return Children(0, MAPI_STORE); }

std::optional<ObjectRef> MessageDatabase::RootFolder(std::int64_t store) {
    for (ObjectRef& root : Children(0, MAPI_FOLDER)) {
        if (root.store == store) return root;
    }
    return std::nullopt;
}

std::optional<ObjectRef> MessageDatabase::ChildFolder(std::int64_t parent, std::u16string_view name,
                                                      bool* failed) {
    std::lock_guard lock(mutex_);
    std::vector<BYTE> bytes = Utf16Bytes(name);
    childFolder_.Bind(1, parent)
        .Bind(2, static_cast<std::int64_t>(PR_DISPLAY_NAME))
        .Bind(3, static_cast<std::int64_t>(MAPI_FOLDER))
        .BindBlob(4, bytes.data(), bytes.size());
    std::optional<ObjectRef> found;
    if (childFolder_.Step()) found = ReadObject(childFolder_);
    if (failed != nullptr) *failed = childFolder_.Failed();
    childFolder_.Reset();
    return found;
}

EntryId MessageDatabase::EntryIdOf(std::int64_t id) {
    if (id == 0) return {};
    std::optional<ObjectRef> object = FindById(id);
    return object ? object->eid : EntryId();
}

std::optional<FoundObject> MessageDatabase::FindWithParts(std::span<const BYTE> eid, bool* failed) {
    std::lock_guard lock(mutex_);
    if (failed != nullptr) *failed = false;
    if (eid.empty()) return std::nullopt;
    findWithParts_.BindBlob(1, eid.data(), eid.size());
    std::optional<FoundObject> found;
    MessagePart* part = nullptr;
    while (findWithParts_.Step()) {
        std::int64_t id = findWithParts_.Int(0);
        std::vector<StoredProp>* props = nullptr;
        if (!found) {
            found.emplace();
            found->object = ReadObject(findWithParts_);
            found->props.reserve(16);
        }
        if (id == found->object.id) {
            props = &found->props;
        } else {
            if (part == nullptr || part->object.id != id) {
                ObjectRef object = ReadObject(findWithParts_);
                auto& list = object.type == MAPI_ATTACH ? found->attachments : found->recipients;
                part = &list.emplace_back();
                part->object = std::move(object);
            }
            props = &part->props;
        }
        if (findWithParts_.IsNull(6)) continue;
        auto tag = static_cast<ULONG>(findWithParts_.Int(6));
        if (!findWithParts_.IsNull(8)) {
            part->dataSize = static_cast<std::size_t>(findWithParts_.Int(8));
            continue;
        }
        props->push_back(ReadValue(findWithParts_, tag, 7));
    }
    // A read that failed part way has no whole object to give.
    if (findWithParts_.Failed()) found.reset();
    if (failed != nullptr) *failed = findWithParts_.Failed();
    findWithParts_.Reset();
    if (!found) return found;
    // The indexes give each object's properties in tag order and the parts
    // in creation order; should a plan ever read them otherwise, they are
    // put in order here.
    auto byTag = [](const StoredProp& a, const StoredProp& b) { return a.tag < b.tag; };
    auto byId = [](const MessagePart& a, const MessagePart& b) { return a.object.id < b.object.id; };
    if (!std::is_sorted(found->props.begin(), found->props.end(), byTag)) {
        std::stable_sort(found->props.begin(), found->props.end(), byTag);
    }
    for (auto* list : {&found->recipients, &found->attachments}) {
        if (!std::is_sorted(list->begin(), list->end(), byId)) std::stable_sort(list->begin(), list->end(), byId);
        for (MessagePart& each : *list) {
            if (!std::is_sorted(each.props.begin(), each.props.end(), byTag)) {
                std::stable_sort(each.props.begin(), each.props.end(), byTag);
            }
        }
    }
    found->writeCount = WriteCount();
    return found;
}

std::vector<std::pair<ObjectRef, std::vector<StoredProp>>> MessageDatabase::ChildrenWithProps(
    std::int64_t parent, ULONG type, std::span<const ULONG> tags) {
    std::lock_guard lock(mutex_);
    childrenWithProps_.Bind(1, parent).Bind(2, static_cast<std::int64_t>(type));
    std::vector<std::pair<ObjectRef, std::vector<StoredProp>>> found;
    while (childrenWithProps_.Step()) {
        std::int64_t id = childrenWithProps_.Int(0);
        if (found.empty() || found.back().first.id != id) {
            found.emplace_back(ReadObject(childrenWithProps_), std::vector<StoredProp>());
        }
        if (childrenWithProps_.IsNull(6)) continue;
        auto tag = static_cast<ULONG>(childrenWithProps_.Int(6));
        // Only the properties asked for are copied (no bodies for a subject column).
        if (tags.empty() || std::find(tags.begin(), tags.end(), tag) != tags.end() ||
            (tag == PR_ATTACH_DATA_BIN && std::find(tags.begin(), tags.end(), PR_ATTACH_SIZE) != tags.end())) {
            found.back().second.push_back(ReadValue(childrenWithProps_, tag, 7));
        }
    }
    childrenWithProps_.Reset();
    return found;
}

std::optional<ObjectRef> MessageDatabase::InsertObject(ULONG type, std::int64_t store,
                                                       std::int64_t parent, std::int64_t num,
                                                       bool withEntryId) {
    ObjectRef object;
    object.type = type;
    object.store = store;
    object.parent = parent;
    object.num = num;
    if (withEntryId) {
        object.eid = NewEntryId();
        insertObject_.BindBlob(1, object.eid.data(), object.eid.size());
    } else {
        insertObject_.BindNull(1);
    }
    insertObject_.Bind(2, static_cast<std::int64_t>(type)).Bind(3, store).Bind(5, num);
    if (parent == 0) {
        insertObject_.BindNull(4);
    } else {
        insertObject_.Bind(4, parent);
    }
    if (!insertObject_.Run()) return std::nullopt;
    object.id = db_.LastInsertRowId();
    return object;
}

bool MessageDatabase::DeleteObjectTree(std::int64_t id) {
    std::vector<std::int64_t> children;
    {
        SqliteStatement below = db_.Prepare("SELECT id FROM objects WHERE parent = ?1");
        below.Bind(1, id);
        while (below.Step()) children.push_back(below.Int(0));
        if (below.Failed()) return false;
    }
    for (std::int64_t child : children) {
        if (!DeleteObjectTree(child)) return false;
    }
    SqliteStatement props = db_.Prepare("DELETE FROM props WHERE object = ?1");
    SqliteStatement object = db_.Prepare("DELETE FROM objects WHERE id = ?1");
    props.Bind(1, id);
    object.Bind(1, id);
    return props.Run() && object.Run();
}

std::optional<ObjectRef> MessageDatabase::CreateStoreLocked(std::u16string_view name) {
    std::optional<ObjectRef> store = InsertObject(MAPI_STORE, 0, 0, 0, true);
    if (!store) return std::nullopt;
    SqliteStatement own = db_.Prepare("UPDATE objects SET store = id WHERE id = ?1");
    own.Bind(1, store->id);
    if (!own.Run()) return std::nullopt;
    store->store = store->id;
    std::optional<ObjectRef> root = InsertObject(MAPI_FOLDER, store->id, 0, 0, true);
    if (!root || !PutProp(root->id, TextProp(PR_DISPLAY_NAME, name))) return std::nullopt;
    std::optional<ObjectRef> top = InsertObject(MAPI_FOLDER, store->id, root->id, 0, true);
    if (!top || !PutProp(top->id, TextProp(PR_DISPLAY_NAME, u"IPM.Root"))) return std::nullopt;
    if (!PutProp(store->id, TextProp(PR_DISPLAY_NAME, name)) ||
        !PutProp(store->id, BinaryProp(PR_IPM_SUBTREE_ENTRYID, top->eid)) ||
        !Journal(fnevObjectCreated, *store, {})) {
        return std::nullopt;
    }
    return store;
}

std::optional<ObjectRef> MessageDatabase::CreateStore(std::u16string_view name) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return {};
    std::optional<ObjectRef> store = CreateStoreLocked(name);
    if (!store || !transaction.Commit()) return std::nullopt;
    return store;
}

std::optional<ObjectRef> MessageDatabase::CreateFolderLocked(const ObjectRef& parent,
                                                             std::u16string_view name) {
    std::optional<ObjectRef> folder = InsertObject(MAPI_FOLDER, parent.store, parent.id, 0, true);
    if (!folder || !PutProp(folder->id, TextProp(PR_DISPLAY_NAME, name)) ||
        !Journal(fnevObjectCreated, *folder, {})) {
        return std::nullopt;
    }
    return folder;
}

std::optional<ObjectRef> MessageDatabase::CreateFolder(const ObjectRef& parent, std::u16string_view name,
                                                       bool* existed) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return {};
    if (!FindById(parent.id)) return std::nullopt;
    if (existed != nullptr) *existed = false;
    // Looked for under the write lock, so that two programs (or threads)
    // creating the same folder at once make one folder, not two of one name.
    if (std::optional<ObjectRef> existing = ChildFolder(parent.id, name)) {
        if (existed != nullptr) *existed = true;
        if (!transaction.Commit()) return std::nullopt;  // nothing written
        return existing;
    }
    std::optional<ObjectRef> folder = CreateFolderLocked(parent, name);
    if (!folder || !transaction.Commit()) return std::nullopt;
    return folder;
}

bool MessageDatabase::DeleteFolder(const ObjectRef& folder) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return {};
    // Every message and folder inside is reported gone, innermost first.
    std::vector<ObjectRef> gone;
    std::vector<ObjectRef> pending{folder};
    while (!pending.empty()) {
        ObjectRef current = pending.back();
        pending.pop_back();
        for (ObjectRef& message : Children(current.id, MAPI_MESSAGE)) gone.push_back(message);
        for (ObjectRef& sub : Children(current.id, MAPI_FOLDER)) pending.push_back(sub);
        gone.push_back(current);
    }
    for (const ObjectRef& object : gone) {
        if (!Journal(fnevObjectDeleted, object, {})) return false;
    }
    return DeleteObjectTree(folder.id) && transaction.Commit();
}

std::optional<ObjectRef> MessageDatabase::CreateMessage(const ObjectRef& folder) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return {};
    std::optional<ObjectRef> message = InsertObject(MAPI_MESSAGE, folder.store, folder.id, 0, true);
    // A message made in a folder that is gone is not kept.
    if (!message || !Journal(fnevObjectCreated, *message, {}, {}, {}, folder.id) || !transaction.Commit()) {
        return std::nullopt;
    }
    return message;
}

bool MessageDatabase::WriteProps(const ObjectRef& object, std::span<const StoredProp> props,
                                 std::span<const ULONG> removed) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return {};
    std::vector<const StoredProp*> written;
    std::vector<ULONG> gone;
    std::vector<ULONG> tags;
    for (const StoredProp& prop : props) {
        if (IsComputed(object, prop.tag)) continue;
        written.push_back(&prop);
        tags.push_back(prop.tag);
    }
    for (ULONG tag : removed) {
        if (IsComputed(object, tag)) continue;
        gone.push_back(tag);
        tags.push_back(tag);
    }
    // In key order the rows of one statement go onto their page one after
    // the other; a tag given twice keeps its last value.
    std::stable_sort(written.begin(), written.end(),
                     [](const StoredProp* a, const StoredProp* b) { return a->tag < b->tag; });
    if (!PutProps(object.id, written) || !RemoveProps(object.id, gone)) return false;
    // A change of an object that is gone must leave nothing behind: its
    // event is not written then, which undoes the change.
    if (tags.empty()) return FindById(object.id).has_value();
    bool journaled = false;
    if (object.type == MAPI_ATTACH || object.type == MAPI_MAILUSER) {
        // Parts of a message are reported as a change of the message.
        std::optional<ObjectRef> message = FindById(object.parent);
        const ULONG part[] = {object.type == MAPI_ATTACH ? PR_MESSAGE_ATTACHMENTS : PR_MESSAGE_RECIPIENTS};
        journaled = message && Journal(fnevObjectModified, *message, part, {}, {}, object.id);
    } else {
        journaled = Journal(fnevObjectModified, object, tags, {}, {}, object.id);
    }
    return journaled && transaction.Commit();
}

bool MessageDatabase::AddRecipients(const ObjectRef& message,
                                    const std::vector<std::vector<StoredProp>>& recipients,
                                    bool replace) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return {};
    if (!FindById(message.id)) return false;
    std::vector<ObjectRef> existing = Children(message.id, MAPI_MAILUSER);
    if (replace) {
        for (const ObjectRef& recipient : existing) {
            if (!DeleteObjectTree(recipient.id)) return false;
        }
    }
    std::int64_t rowId = existing.empty() ? 0 : existing.back().num + 1;
    for (const std::vector<StoredProp>& values : recipients) {
        std::optional<ObjectRef> recipient =
            InsertObject(MAPI_MAILUSER, message.store, message.id, rowId++, false);
        if (!recipient) return false;
        std::vector<const StoredProp*> props;
        for (const StoredProp& prop : values) {
            if (prop.tag != PR_ROWID) props.push_back(&prop);
        }
        if (!PutProps(recipient->id, props)) return false;
    }
    const ULONG tags[] = {PR_MESSAGE_RECIPIENTS};
    return Journal(fnevObjectModified, message, tags) && transaction.Commit();
}

bool MessageDatabase::RemoveRecipients(const ObjectRef& message, std::span<const std::int64_t> rowIds) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return {};
    for (const ObjectRef& recipient : Children(message.id, MAPI_MAILUSER)) {
        if (std::find(rowIds.begin(), rowIds.end(), recipient.num) == rowIds.end()) continue;
        if (!DeleteObjectTree(recipient.id)) return false;
    }
    const ULONG tags[] = {PR_MESSAGE_RECIPIENTS};
    return Journal(fnevObjectModified, message, tags) && transaction.Commit();
}

std::optional<ObjectRef> MessageDatabase::CreateAttachment(const ObjectRef& message) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return {};
    if (!FindById(message.id)) return std::nullopt;
    std::vector<ObjectRef> existing = Children(message.id, MAPI_ATTACH);
    std::int64_t number = 0;
    for (const ObjectRef& attachment : existing) number = std::max(number, attachment.num + 1);
    std::optional<ObjectRef> attachment =
        InsertObject(MAPI_ATTACH, message.store, message.id, number, false);
    const ULONG tags[] = {PR_MESSAGE_ATTACHMENTS};
    if (!attachment || !Journal(fnevObjectModified, message, tags) || !transaction.Commit()) {
        return std::nullopt;
    }
    return attachment;
}

bool MessageDatabase::DeleteAttachment(const ObjectRef& attachment) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return {};
    std::optional<ObjectRef> message = FindById(attachment.parent);
    const ULONG tags[] = {PR_MESSAGE_ATTACHMENTS};
    return message && DeleteObjectTree(attachment.id) && Journal(fnevObjectModified, *message, tags) &&
           transaction.Commit();
}

std::optional<ObjectRef> MessageDatabase::LiveFolder(const ObjectRef& folder) {
    std::optional<ObjectRef> found = FindById(folder.id);
    if (!found || found->type != MAPI_FOLDER) return std::nullopt;
    return found;
}

HRESULT MessageDatabase::MoveMessage(const ObjectRef& message, const ObjectRef& folder) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return MAPI_E_CALL_FAILED;
    // Another program may have deleted the folder since it was opened.
    std::optional<ObjectRef> target = LiveFolder(folder);
    if (!target) return MAPI_E_NOT_FOUND;
    EntryId oldParent = EntryIdOf(message.parent);
    SqliteStatement move = db_.Prepare("UPDATE objects SET parent = ?2, store = ?3 WHERE id = ?1");
    SqliteStatement parts = db_.Prepare("UPDATE objects SET store = ?2 WHERE parent = ?1");
    move.Bind(1, message.id).Bind(2, target->id).Bind(3, target->store);
    parts.Bind(1, message.id).Bind(2, target->store);
    if (!move.Run()) return MAPI_E_CALL_FAILED;
    if (db_.Changes() != 1) return MAPI_E_NOT_FOUND;
    if (!parts.Run()) return MAPI_E_CALL_FAILED;
    ObjectRef moved = message;
    moved.parent = target->id;
    moved.store = target->store;
    return Journal(fnevObjectMoved, moved, {}, message.eid, oldParent) && transaction.Commit()
               ? S_OK
               : MAPI_E_CALL_FAILED;
}

HRESULT MessageDatabase::CopyMessage(const ObjectRef& message, const ObjectRef& folder) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return MAPI_E_CALL_FAILED;
    std::optional<ObjectRef> target = LiveFolder(folder);
    if (!target) return MAPI_E_NOT_FOUND;
    if (!FindById(message.id)) return MAPI_E_NOT_FOUND;
    std::optional<ObjectRef> copy = InsertObject(MAPI_MESSAGE, target->store, target->id, 0, true);
    if (!copy || !CopyProps(message.id, copy->id)) return MAPI_E_CALL_FAILED;
    for (ULONG type : {MAPI_MAILUSER, MAPI_ATTACH}) {
        for (const ObjectRef& part : Children(message.id, type)) {
            std::optional<ObjectRef> partCopy = InsertObject(type, target->store, copy->id, part.num, false);
            if (!partCopy || !CopyProps(part.id, partCopy->id)) return MAPI_E_CALL_FAILED;
        }
    }
    return Journal(fnevObjectCopied, *copy, {}, message.eid, EntryIdOf(message.parent)) && transaction.Commit()
               ? S_OK
               : MAPI_E_CALL_FAILED;
}

bool MessageDatabase::DeleteMessage(const ObjectRef& message) {
    std::lock_guard lock(mutex_);
    Transaction transaction(*this);
    if (!transaction.Open()) return {};
    return Journal(fnevObjectDeleted, message, {}) && DeleteObjectTree(message.id) &&
           transaction.Commit();
}

bool MessageDatabase::BeginBatch() {
    mutex_.lock();
    // The outermost level holds the write lock for the whole batch; inner
    // levels join it.
    if (batchDepth_ == 0) {
        EndRead();
        if (!begin_.Run()) {
            mutex_.unlock();
            return false;
        }
        batchFailed_ = false;
    }
    ++batchDepth_;
    return true;
}

bool MessageDatabase::EndBatch(bool keep) {
    if (batchDepth_ == 0) return false;
    writeCount_.fetch_add(1, std::memory_order_acq_rel);
    if (!keep) FailBatch();
    bool kept = !batchFailed_;
    bool tellTransport = false;
    if (--batchDepth_ == 0) {
        if (kept && commit_.Run()) {
            Committed();
        } else if (kept) {
            RollBack();
            kept = false;
        }
        batchFailed_ = false;
        tellTransport = kept && submittedInBatch_;
        submittedInBatch_ = false;
    }
    mutex_.unlock();
    // Told once the other programs can see the submitted message.
    if (tellTransport) TellSmsTransport();
    return kept;
}

bool MessageDatabase::TellTransportAtBatchEnd() {
    // A batch of another thread holds the mutex until it ends: then this
    // thread's change is committed already and is told now.
    std::lock_guard lock(mutex_);
    if (batchDepth_ == 0) return false;
    submittedInBatch_ = true;
    return true;
}

void MessageDatabase::FailBatch() {
    if (batchFailed_) return;
    RollBack();
    batchFailed_ = true;
}

void MessageDatabase::Committed() {
    // Told after the commit, so that a watcher woken by it reads the events.
    if (journaled_) JournalSignal::Tell(file_);
    journaled_ = false;
}

void MessageDatabase::RollBack() {
    writeCount_.fetch_add(1, std::memory_order_acq_rel);
    rollback_.Run();
    journaled_ = false;
}

}  // namespace platform::mapi
