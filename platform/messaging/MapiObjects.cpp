/*
 * Turns interface calls on stores, folders, messages, attachments, tables and streams into reads
 * and writes of one shared MessageDatabase. A store or folder hands out child objects and tables
 * by passing an ObjectRef to the New functions near the end, and each new object keeps its own
 * shared pointer to the database. A table takes its row list once, at its first read, and fetches
 * or selects values as rows are queried. A message opened together with its recipients and
 * attachments serves its tables from those parts until the database's write count moves on.
 * Streams hold a whole property value in memory and store it again at each change.
 */
#include "platform/messaging/MapiObjects.h"

#include "platform/messaging/SmsTransportWake.h"

#include <algorithm>
#include <cstring>

namespace platform::mapi {

// Joins prefix and method with "::", so the pair "IStream" and "Read" is looked up as
// "IStream::Read". The callers turn a true result into MAPI_E_CALL_FAILED before they touch the
// database.
bool Fails(const char* prefix, const char* method) {
    // A program that never used failure injection pays one atomic load, not
    // the making of the call's name.
    if (!CallsCounted()) return false;
    // One buffer per thread: concurrent calls need no lock for it, and its capacity is reused from
    // call to call.
    thread_local std::string name;
    name.assign(prefix);
    name += "::";
    name += method;
    return ShouldFail(name);
}

namespace {

// ---- Tables ---------------------------------------------------------------

std::vector<TableRow> Plain(std::vector<ObjectRef> objects) {
    // Rows without properties: the nullopt tells QueryRows to read the values of each row from the
    // database when that row is asked for.
    std::vector<TableRow> rows;
    rows.reserve(objects.size());
    for (ObjectRef& object : objects) rows.push_back({std::move(object), std::nullopt});
    return rows;
}

std::vector<TableRow> WithProps(std::vector<std::pair<ObjectRef, std::vector<StoredProp>>> objects) {
    // Rows that carry their properties: QueryRows then selects the columns from them with
    // SelectProps instead of reading each object again. An empty property list still counts as
    // having been read.
    std::vector<TableRow> rows;
    rows.reserve(objects.size());
    for (auto& [object, props] : objects) rows.push_back({std::move(object), std::move(props)});
    return rows;
}

class Table final : public MapiComObject<IMAPITable> {
public:
    // Nothing is read here. The source's function runs at the first GetRowCount, SeekRow or
    // QueryRows, so a table that is opened and dropped costs no query for its rows.
    Table(std::shared_ptr<MessageDatabase> db, TableSource source)
        : db_(std::move(db)), source_(std::move(source)) {}

    // Call this before the first read. The row source is given the columns once, in Load; a later
    // call changes what QueryRows selects, but does not make the source run again.
    HRESULT SetColumns(const SPropTagArray* columns, ULONG) override {
        if (mapi::Fails("IMAPITable", "SetColumns")) return MAPI_E_CALL_FAILED;
        // A count of zero is accepted even with a null array. It leaves the column list empty,
        // which stands for every property of a row.
        if (columns == nullptr || (columns->cValues > 0 && columns->aulPropTag == nullptr)) {
            return MAPI_E_INVALID_PARAMETER;
        }
        source_.columns.assign(columns->aulPropTag, columns->aulPropTag + columns->cValues);
        return S_OK;
    }

    HRESULT GetRowCount(ULONG, ULONG* count) override {
        if (count == nullptr) return MAPI_E_INVALID_PARAMETER;
        if (mapi::Fails("IMAPITable", "GetRowCount")) return MAPI_E_CALL_FAILED;
        // Counting fixes the row list just as reading does, so the count agrees with what
        // QueryRows later walks through.
        Load();
        *count = static_cast<ULONG>(rows_.size());
        return S_OK;
    }

    HRESULT SeekRow(BOOKMARK origin, LONG rowCount, LONG* sought) override {
        if (mapi::Fails("IMAPITable", "SeekRow")) return MAPI_E_CALL_FAILED;
        Load();
        auto size = static_cast<std::int64_t>(rows_.size());
        // An origin that is neither the beginning nor the end counts from the current row.
        std::int64_t start = origin == BOOKMARK_BEGINNING ? 0
                             : origin == BOOKMARK_END     ? size
                                                          : static_cast<std::int64_t>(position_);
        // The sum is made in 64 bits, so a large rowCount cannot overflow, and the clamp keeps
        // position_ between 0 and the row count. With 10 rows at position 4, a move of 20 ends at
        // 10 and reports 6; a move of -9 ends at 0 and reports -4.
        std::int64_t target = std::clamp<std::int64_t>(start + rowCount, 0, size);
        if (sought != nullptr) *sought = static_cast<LONG>(target - start);
        position_ = static_cast<std::size_t>(target);
        return S_OK;
    }

    HRESULT QueryRows(LONG rowCount, ULONG, SRowSet** rows) override {
        // A negative count, which would mean reading backwards, is refused.
        if (rows == nullptr || rowCount < 0) return MAPI_E_INVALID_PARAMETER;
        *rows = nullptr;
        if (mapi::Fails("IMAPITable", "QueryRows")) return MAPI_E_CALL_FAILED;
        // The rows and their values in one read transaction.
        MessageDatabase::ReadScope reading(*db_);
        Load();
        // position_ does not pass the number of rows, so the subtraction cannot wrap. With 10 rows
        // at position 7, asking for 5 gives 3. At the end the count is 0, and the caller gets S_OK
        // with a set of no rows, not an error.
        std::size_t count = std::min(rows_.size() - position_, static_cast<std::size_t>(rowCount));
        void* block = nullptr;
        if (FAILED(MAPIAllocateBuffer(sizeof(SRowSet), &block))) return MAPI_E_NOT_ENOUGH_MEMORY;
        auto* set = static_cast<SRowSet*>(block);
        void* array = nullptr;
        // The row array is tied to the set's block, so freeing the block frees both. Room for at
        // least one row is asked for, so that an empty result does not request zero bytes.
        if (FAILED(MAPIAllocateMore(static_cast<ULONG>(sizeof(SRow) * std::max<std::size_t>(count, 1)),
                                    block, &array))) {
            MAPIFreeBuffer(block);
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        set->aRow = static_cast<SRow*>(array);
        for (std::size_t i = 0; i < count; ++i) {
            const TableRow& row = rows_[position_ + i];
            SPropValue* values = nullptr;
            std::size_t found = 0;
            // The two branches differ in who owns the values. SelectProps gives pointers to
            // properties held elsewhere, with made_ as the place for computed ones, so
            // ToPropValues must run before the next row reuses made_. ReadProps gives values of
            // its own.
            if (row.props) {
                std::vector<const StoredProp*> props = db_->SelectProps(row.object, source_.columns, *row.props, made_);
                values = ToPropValues(props);
                found = props.size();
            } else {
                std::vector<StoredProp> props = db_->ReadProps(row.object, source_.columns);
                values = ToPropValues(props);
                found = props.size();
            }
            if (values == nullptr) {
                // The rows filled so far own separate value blocks, which FreeProws releases along
                // with the set. MAPIFreeBuffer on the set alone would leak them.
                FreeProws(set);
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            set->aRow[i] = SRow{0, static_cast<ULONG>(found), values};
            // The count goes up after its row is complete, so if a later row fails, FreeProws
            // meets no half-filled entry.
            set->cRows = static_cast<ULONG>(i + 1);
        }
        // The position moves once all the rows are built. A call that ran out of memory can
        // therefore be repeated and starts at the same row.
        position_ += count;
        *rows = set;
        return S_OK;
    }

private:
    // The rows are taken at the first read, so that a walk that changes the
    // folder it walks sees the rows as they were.
    void Load() {
        // A flag rather than a test for empty rows_, because a table with no rows would otherwise
        // query its source again at each call.
        if (loaded_) return;
        rows_ = source_.rows(source_.columns);
        loaded_ = true;
    }

    std::shared_ptr<MessageDatabase> db_;
    TableSource source_;
    std::vector<TableRow> rows_;
    // The computed values of the row being given, kept from row to row.
    std::vector<StoredProp> made_;
    std::size_t position_ = 0;
    bool loaded_ = false;
};

// ---- Streams --------------------------------------------------------------

class Stream final : public MapiComObject<IStream> {
public:
    // The stream works on its own copy of the value, so a change made through another stream on
    // the same property is not seen here. The snapshot is the one held by the object that opened
    // the stream, not a copy.
    Stream(std::shared_ptr<MessageDatabase> db, ObjectRef object, ULONG tag, std::vector<BYTE> bytes,
           bool writable, PropSnapshot snapshot)
        : db_(std::move(db)), object_(std::move(object)), tag_(tag), bytes_(std::move(bytes)),
          writable_(writable), snapshot_(std::move(snapshot)) {}

    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        if (read != nullptr) *read = 0;
        if (mapi::Fails("IStream", "Read")) return MAPI_E_CALL_FAILED;
        if (buffer == nullptr && size > 0) return MAPI_E_INVALID_PARAMETER;
        // Seek may leave the position past the end, and then nothing is available. With 10 bytes,
        // a read of 5 at position 8 gives 2, and at position 12 it gives 0. Both return S_OK, so a
        // caller finds the end by the count, not by the result.
        std::size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        std::size_t count = std::min<std::size_t>(available, size);
        // A read of zero bytes may come with a null buffer, which memcpy must not be given.
        if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
        if (read != nullptr) *read = static_cast<ULONG>(count);
        return S_OK;
    }

    // Cuts the value at the position, appends the new bytes and stores the whole. Writing 3 bytes
    // at position 4 of a 10-byte value leaves 7 bytes: the old tail is gone, unlike in a file,
    // where it would stay. If the position is past the end, the gap is filled with zeros.
    HRESULT Write(const void* data, ULONG size, ULONG* written) override {
        if (written != nullptr) *written = 0;
        if (mapi::Fails("IStream", "Write")) return MAPI_E_CALL_FAILED;
        if (!writable_) return STG_E_ACCESSDENIED;
        if (data == nullptr && size > 0) return MAPI_E_INVALID_PARAMETER;
        // The property holds exactly what was written up to the end of this write.
        bytes_.resize(position_);
        const auto* first = static_cast<const BYTE*>(data);
        bytes_.insert(bytes_.end(), first, first + size);
        // The whole value goes to the database at each write, so many small writes to a long value
        // cost far more than one large write.
        if (!Store()) {
            return MAPI_E_CALL_FAILED;
        }
        position_ += size;
        if (written != nullptr) *written = size;
        return S_OK;
    }

    // Moves the position without touching the value. A target past the end is allowed; the value
    // grows when something is written there. An origin other than start or end counts from the
    // current position.
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        if (mapi::Fails("IStream", "Seek")) return MAPI_E_CALL_FAILED;
        std::int64_t base = origin == STREAM_SEEK_SET   ? 0
                            : origin == STREAM_SEEK_END ? static_cast<std::int64_t>(bytes_.size())
                                                        : static_cast<std::int64_t>(position_);
        std::int64_t target = base + move.QuadPart;
        // A refused move leaves the old position in place and does not fill in newPosition.
        if (target < 0) return MAPI_E_INVALID_PARAMETER;
        position_ = static_cast<std::size_t>(target);
        if (newPosition != nullptr) newPosition->QuadPart = static_cast<std::uint64_t>(target);
        return S_OK;
    }

    // Cuts the value or extends it with zeros, and stores it at once. The position stays where it
    // was, so after a cut it may lie past the end, which Read and Write both allow for.
    HRESULT SetSize(ULARGE_INTEGER size) override {
        if (mapi::Fails("IStream", "SetSize")) return MAPI_E_CALL_FAILED;
        if (!writable_) return STG_E_ACCESSDENIED;
        // The largest size accepted is 2,147,483,647 bytes. The test comes before the resize, so
        // an oversized request allocates nothing.
        if (size.QuadPart > 0x7FFFFFFFu) return MAPI_E_INVALID_PARAMETER;
        bytes_.resize(static_cast<std::size_t>(size.QuadPart));
        return Store() ? S_OK : MAPI_E_CALL_FAILED;
    }

    // Nothing is left to do: Write and SetSize have stored their changes before they return.
    HRESULT Commit(DWORD) override { return S_OK; }

    // Of the whole structure, the size is the one field filled in; the others keep their default
    // values.
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (stat == nullptr) return MAPI_E_INVALID_PARAMETER;
        if (mapi::Fails("IStream", "Stat")) return MAPI_E_CALL_FAILED;
        *stat = STATSTG();
        stat->cbSize.QuadPart = bytes_.size();
        return S_OK;
    }

private:
    bool Store() {
        // This empties the optional inside the shared pointer, not the pointer itself, so the
        // object that opened the stream also stops answering from its old values. Resetting the
        // pointer would leave that object's snapshot in place. It happens before the write, so a
        // failed write costs a fresh read but leaves no stale value.
        snapshot_->reset();
        StoredProp prop;
        prop.tag = tag_;
        prop.bytes = bytes_;
        return db_->WriteProps(object_, std::span<const StoredProp>(&prop, 1), {});
    }

    std::shared_ptr<MessageDatabase> db_;
    ObjectRef object_;
    ULONG tag_;
    std::vector<BYTE> bytes_;
    bool writable_;
    PropSnapshot snapshot_;
    std::size_t position_ = 0;
};

// ---- Attachments ------------------------------------------------------------

class Attach final : public PropObject<IAttach> {
public:
    // Adds no method of its own: the property calls and the opening of streams come from
    // PropObject. The name given here is the prefix under which injected failures are looked up.
    Attach(std::shared_ptr<MessageDatabase> db, ObjectRef ref)
        : PropObject(std::move(db), std::move(ref), "IAttach") {}
};

// ---- Messages ---------------------------------------------------------------

std::vector<StoredProp> RecipientValues(const ADRENTRY& entry) {
    std::vector<StoredProp> values;
    // An entry without a value array gives an empty list, whatever its count says. Values that
    // ToStoredProp turns down are left out, so the result may be shorter than cValues.
    for (ULONG i = 0; i < entry.cValues && entry.rgPropVals != nullptr; ++i) {
        StoredProp stored;
        if (ToStoredProp(entry.rgPropVals[i], stored)) values.push_back(std::move(stored));
    }
    return values;
}

// The rows of a recipient table from the parts read with the message.
std::vector<TableRow> RecipientRows(const std::vector<MessagePart>& recipients) {
    std::vector<TableRow> rows;
    rows.reserve(recipients.size());
    // The parts are copied, not moved, because the message and its other tables share them.
    for (const MessagePart& part : recipients) rows.push_back({part.object, part.props});
    return rows;
}

// The rows of an attachment table for `columns` from the parts read with the
// message, which hold no attachment's data: none when the columns ask for
// the data or for every property, which only the database can give. A part
// without a size of its own is given the size of its data, as the database
// gives it.
std::optional<std::vector<TableRow>> AttachmentRows(const std::vector<MessagePart>& attachments,
                                                    std::span<const ULONG> columns) {
    if (columns.empty() || std::find(columns.begin(), columns.end(), PR_ATTACH_DATA_BIN) != columns.end()) {
        return std::nullopt;
    }
    std::vector<TableRow> rows;
    rows.reserve(attachments.size());
    for (const MessagePart& part : attachments) {
        // The row gets its own copy of the properties, so a size added below does not reach the
        // shared parts.
        TableRow& row = rows.emplace_back(TableRow{part.object, part.props});
        bool sized = std::any_of(part.props.begin(), part.props.end(),
                                 [](const StoredProp& prop) { return prop.tag == PR_ATTACH_SIZE; });
        if (!sized) {
            StoredProp size;
            size.tag = PR_ATTACH_SIZE;
            // A part with no known data size is listed with size 0, so the column is still
            // present.
            size.number = static_cast<std::int64_t>(part.dataSize.value_or(0));
            row.props->push_back(std::move(size));
        }
    }
    return rows;
}

class Message final : public PropObject<IMessage> {
public:
    Message(std::shared_ptr<MessageDatabase> db, ObjectRef ref,
            std::optional<std::vector<StoredProp>> snapshot, std::shared_ptr<const MessageParts> parts)
        : PropObject(std::move(db), std::move(ref), "IMessage", std::move(snapshot)), parts_(std::move(parts)) {}

    HRESULT GetAttachmentTable(ULONG, IMAPITable** table) override {
        if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        if (Fails("GetAttachmentTable")) return MAPI_E_CALL_FAILED;
        // The function captures the database, the id and the parts by value, not the message
        // itself, since the table may outlive the message that made it.
        auto db = db_;
        std::int64_t id = ref_.id;
        *table = NewTable(db_, {[db, id, parts = parts_](std::span<const ULONG> columns) {
                                    // Whether the parts are still current is tested when the table
                                    // loads, not when it is opened. A write between the two sends
                                    // the table to the database.
                                    if (parts && parts->Current(*db)) {
                                        if (auto rows = AttachmentRows(parts->attachments, columns)) return *rows;
                                    }
                                    return WithProps(db->ChildrenWithProps(id, MAPI_ATTACH, columns));
                                },
                                {PR_ATTACH_NUM, PR_ATTACH_SIZE, PR_ATTACH_METHOD, PR_ATTACH_FILENAME}});
        return S_OK;
    }

    HRESULT OpenAttach(ULONG number, const IID*, ULONG, IAttach** attach) override {
        if (attach == nullptr) return MAPI_E_INVALID_PARAMETER;
        *attach = nullptr;
        if (Fails("OpenAttach")) return MAPI_E_CALL_FAILED;
        // The attachment opens on its object alone: its data is read when asked for.
        if (parts_ && parts_->Current(*db_)) {
            for (const MessagePart& part : parts_->attachments) {
                if (part.object.num == static_cast<std::int64_t>(number)) {
                    *attach = NewAttach(db_, part.object);
                    return S_OK;
                }
            }
            return MAPI_E_NOT_FOUND;
        }
        for (ObjectRef& part : db_->Children(ref_.id, MAPI_ATTACH)) {
            if (part.num == static_cast<std::int64_t>(number)) {
                *attach = NewAttach(db_, std::move(part));
                return S_OK;
            }
        }
        return MAPI_E_NOT_FOUND;
    }

    HRESULT CreateAttach(const IID*, ULONG, ULONG* number, IAttach** attach) override {
        if (attach == nullptr) return MAPI_E_INVALID_PARAMETER;
        *attach = nullptr;
        if (Fails("CreateAttach")) return MAPI_E_CALL_FAILED;
        std::optional<ObjectRef> part = db_->CreateAttachment(ref_);
        if (!part) return MAPI_E_CALL_FAILED;
        // The number reported here is the one that OpenAttach and DeleteAttach look for.
        if (number != nullptr) *number = static_cast<ULONG>(part->num);
        *attach = NewAttach(db_, std::move(*part));
        return S_OK;
    }

    HRESULT DeleteAttach(ULONG number, ULONG_PTR, void*, ULONG) override {
        if (Fails("DeleteAttach")) return MAPI_E_CALL_FAILED;
        // The attachment is looked up in the database, not in parts_, so one created after the
        // message was opened can be deleted too.
        for (const ObjectRef& part : db_->Children(ref_.id, MAPI_ATTACH)) {
            if (part.num == static_cast<std::int64_t>(number)) {
                return db_->DeleteAttachment(part) ? S_OK : MAPI_E_CALL_FAILED;
            }
        }
        return MAPI_E_NOT_FOUND;
    }

    HRESULT GetRecipientTable(ULONG, IMAPITable** table) override {
        if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        if (Fails("GetRecipientTable")) return MAPI_E_CALL_FAILED;
        auto db = db_;
        std::int64_t id = ref_.id;
        *table = NewTable(db_, {[db, id, parts = parts_](std::span<const ULONG> columns) {
                                    // The parts' rows carry all their properties whatever the
                                    // columns are; QueryRows picks out those asked for. The empty
                                    // default column list below makes the table show every
                                    // property.
                                    if (parts && parts->Current(*db)) return RecipientRows(parts->recipients);
                                    return WithProps(db->ChildrenWithProps(id, MAPI_MAILUSER, columns));
                                },
                                {}});
        return S_OK;
    }

    // The flags choose one action, tested in the order remove, modify, add. Remove wins if it is
    // combined with others, modify is not supported, add appends to the list, and no flag at all
    // replaces the whole list.
    HRESULT ModifyRecipients(ULONG flags, const ADRLIST* recipients) override {
        if (Fails("ModifyRecipients")) return MAPI_E_CALL_FAILED;
        if (recipients == nullptr || (recipients->cEntries > 0 && recipients->aEntries == nullptr)) {
            return MAPI_E_INVALID_PARAMETER;
        }
        if ((flags & MODRECIP_REMOVE) != 0) {
            std::vector<std::int64_t> rowIds;
            for (ULONG i = 0; i < recipients->cEntries; ++i) {
                for (const StoredProp& value : RecipientValues(recipients->aEntries[i])) {
                    // Recipients are removed by row id alone; other values in the entry are
                    // ignored. Entries with ids 2 and 5 and a third without an id give the list 2,
                    // 5.
                    if (value.tag == PR_ROWID) rowIds.push_back(value.number);
                }
            }
            return db_->RemoveRecipients(ref_, rowIds) ? S_OK : MAPI_E_CALL_FAILED;
        }
        if ((flags & MODRECIP_MODIFY) != 0) return MAPI_E_NO_SUPPORT;
        std::vector<std::vector<StoredProp>> added;
        for (ULONG i = 0; i < recipients->cEntries; ++i) {
            added.push_back(RecipientValues(recipients->aEntries[i]));
        }
        // With flags of 0 this is true, and an empty list then passes on a replacement by no
        // recipients.
        bool replace = (flags & MODRECIP_ADD) == 0;
        return db_->AddRecipients(ref_, added, replace) ? S_OK : MAPI_E_CALL_FAILED;
    }

    HRESULT SubmitMessage(ULONG) override {
        if (Fails("SubmitMessage")) return MAPI_E_CALL_FAILED;
        const ULONG tag = PR_MESSAGE_FLAGS;
        // The flags are read from the database, not from the snapshot, so that the bit is added to
        // their stored value.
        std::vector<StoredProp> flags = db_->ReadProps(ref_, std::span<const ULONG>(&tag, 1));
        StoredProp marked;
        marked.tag = PR_MESSAGE_FLAGS;
        // The OR keeps the flags already set. If the message has no flags property, the returned
        // tag differs and the count starts from 0.
        marked.number = (flags[0].tag == PR_MESSAGE_FLAGS ? flags[0].number : 0) | MSGFLAG_SUBMIT;
        if (!db_->WriteProps(ref_, std::span<const StoredProp>(&marked, 1), {})) return MAPI_E_CALL_FAILED;
        // The transport sends what is submitted, whoever submitted it.
        if (!db_->TellTransportAtBatchEnd()) platform::TellSmsTransport();
        return S_OK;
    }

private:
    // The recipients and attachments read with the message; null when it
    // was not opened by entry id (a new message), whose tables read the
    // database.
    std::shared_ptr<const MessageParts> parts_;
};

// ---- Folders ----------------------------------------------------------------

class Folder final : public PropObject<IMAPIFolder> {
public:
    Folder(std::shared_ptr<MessageDatabase> db, ObjectRef ref)
        : PropObject(std::move(db), std::move(ref), "IMAPIFolder") {}

    HRESULT GetContentsTable(ULONG, IMAPITable** table) override {
        if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        if (Fails("GetContentsTable")) return MAPI_E_CALL_FAILED;
        // Captured by value together with the id, so the table goes on working after the folder
        // object is released.
        auto db = db_;
        std::int64_t id = ref_.id;
        *table = NewTable(db_, {[db, id](std::span<const ULONG> columns) {
                                    // Columns the store computes (a list of entry ids) need
                                    // none of the messages' stored properties: a folder of
                                    // 10,000 messages lists its ids without reading them.
                                    if (!columns.empty() && std::all_of(columns.begin(), columns.end(), [](ULONG tag) {
                                            return tag == PR_ENTRYID || tag == PR_PARENT_ENTRYID ||
                                                   tag == PR_OBJECT_TYPE;
                                        })) {
                                        return Plain(db->Children(id, MAPI_MESSAGE));
                                    }
                                    return WithProps(db->ChildrenWithProps(id, MAPI_MESSAGE, columns));
                                },
                                {PR_ENTRYID, PR_SUBJECT, PR_SENDER_EMAIL_ADDRESS,
                                 PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_FLAGS}});
        return S_OK;
    }

    HRESULT GetHierarchyTable(ULONG, IMAPITable** table) override {
        if (table == nullptr) return MAPI_E_INVALID_PARAMETER;
        *table = nullptr;
        if (Fails("GetHierarchyTable")) return MAPI_E_CALL_FAILED;
        // The columns are ignored here: subfolders are listed as plain objects, and their values
        // are read row by row in QueryRows.
        auto db = db_;
        std::int64_t id = ref_.id;
        *table = NewTable(db_, {[db, id](std::span<const ULONG>) { return Plain(db->Children(id, MAPI_FOLDER)); },
                                {PR_ENTRYID, PR_DISPLAY_NAME, PR_SUBFOLDERS}});
        return S_OK;
    }

    HRESULT CreateFolder(ULONG, const char16_t* name, const char16_t*, const IID*, ULONG flags,
                         IMAPIFolder** folder) override {
        if (folder == nullptr) return MAPI_E_INVALID_PARAMETER;
        *folder = nullptr;
        if (Fails("CreateFolder")) return MAPI_E_CALL_FAILED;
        if (name == nullptr) return MAPI_E_INVALID_PARAMETER;
        // A folder that could not be looked for may be there: making it would make a second one.
        bool failed = false;
        std::optional<ObjectRef> existing = db_->ChildFolder(ref_.id, name, &failed);
        if (failed) return MAPI_E_CALL_FAILED;
        if (existing) {
            // Without OPEN_IF_EXISTS an existing name is a collision; with it, the existing folder
            // is opened as if it had just been made.
            if ((flags & OPEN_IF_EXISTS) == 0) return MAPI_E_COLLISION;
            *folder = NewFolder(db_, std::move(*existing));
            return S_OK;
        }
        // Another program may create it meanwhile: the database looks again
        // under its write lock.
        bool existed = false;
        std::optional<ObjectRef> created = db_->CreateFolder(ref_, name, &existed);
        if (!created) return MAPI_E_CALL_FAILED;
        // The same rule is applied to a folder that appeared between the lookup and the creation.
        // In that case the reference describes the other program's folder.
        if (existed && (flags & OPEN_IF_EXISTS) == 0) return MAPI_E_COLLISION;
        *folder = NewFolder(db_, std::move(*created));
        return S_OK;
    }

    HRESULT DeleteFolder(ULONG entryIdSize, const ENTRYID* entryId, ULONG_PTR, IMAPIProgress*,
                         ULONG) override {
        if (Fails("DeleteFolder")) return MAPI_E_CALL_FAILED;
        if (entryId == nullptr) return MAPI_E_INVALID_PARAMETER;
        std::optional<ObjectRef> folder = db_->Find(std::span<const BYTE>(entryId, entryIdSize));
        // The folder must be a direct child of this one. An entry id of a deeper folder, or of
        // something that is not a folder, gives the same answer as an unknown id.
        if (!folder || folder->type != MAPI_FOLDER || folder->parent != ref_.id) return MAPI_E_NOT_FOUND;
        return db_->DeleteFolder(*folder) ? S_OK : MAPI_E_CALL_FAILED;
    }

    HRESULT CreateMessage(const IID*, ULONG, IMessage** message) override {
        if (message == nullptr) return MAPI_E_INVALID_PARAMETER;
        *message = nullptr;
        if (Fails("CreateMessage")) return MAPI_E_CALL_FAILED;
        // The message is made in the database before its object exists. That object has no
        // snapshot and no parts, so its properties and tables are read from the database.
        std::optional<ObjectRef> created = db_->CreateMessage(ref_);
        if (!created) return MAPI_E_CALL_FAILED;
        *message = NewMessage(db_, std::move(*created));
        return S_OK;
    }

    HRESULT CopyMessages(const ENTRYLIST* messages, const IID*, IMAPIFolder* destination, ULONG_PTR,
                         IMAPIProgress*, ULONG flags) override {
        if (Fails("CopyMessages")) return MAPI_E_CALL_FAILED;
        // The destination must be a folder object of this implementation, because the database
        // needs its ObjectRef. For null or a foreign implementation FolderRefOf gives null, and
        // the call is refused before any message is touched.
        const ObjectRef* target = FolderRefOf(destination);
        if (messages == nullptr || target == nullptr) return MAPI_E_INVALID_PARAMETER;
        return ForEachMessage(messages, [&](const ObjectRef& message) {
            return (flags & MESSAGE_MOVE) != 0 ? db_->MoveMessage(message, *target)
                                               : db_->CopyMessage(message, *target);
        });
    }

    HRESULT DeleteMessages(const ENTRYLIST* messages, ULONG_PTR, IMAPIProgress*, ULONG) override {
        if (Fails("DeleteMessages")) return MAPI_E_CALL_FAILED;
        if (messages == nullptr) return MAPI_E_INVALID_PARAMETER;
        return ForEachMessage(messages,
                              [&](const ObjectRef& message) { return db_->DeleteMessage(message); });
    }

private:
    // Two overloads let ForEachMessage take actions that return an HRESULT as well as those that
    // return a bool. A detailed error passes through unchanged, and false becomes a general
    // failure.
    static HRESULT ToResult(HRESULT result) { return result; }
    static HRESULT ToResult(bool done) { return done ? S_OK : MAPI_E_CALL_FAILED; }

    // Runs `action` on each listed message of this folder; entries that are
    // no messages of this folder are skipped and reported at the end.
    template <class Action>
    HRESULT ForEachMessage(const ENTRYLIST* messages, Action action) {
        if (messages->cValues > 0 && messages->lpbin == nullptr) return MAPI_E_INVALID_PARAMETER;
        // With three entries of which the second is from another folder, the first and third are
        // handled and the result is MAPI_E_NOT_FOUND. That result therefore does not mean that
        // nothing was done.
        HRESULT result = S_OK;
        for (ULONG i = 0; i < messages->cValues; ++i) {
            const SBinary& eid = messages->lpbin[i];
            std::optional<ObjectRef> message =
                eid.lpb == nullptr ? std::nullopt : db_->Find(std::span<const BYTE>(eid.lpb, eid.cb));
            if (!message || message->type != MAPI_MESSAGE || message->parent != ref_.id) {
                result = MAPI_E_NOT_FOUND;
                continue;
            }
            HRESULT done = ToResult(action(*message));
            // A failed write, or a target folder that is gone: no later
            // message would fare better.
            if (FAILED(done)) return done;
        }
        return result;
    }
};

// ---- Stores -----------------------------------------------------------------

class Store final : public PropObject<IMsgStore> {
public:
    Store(std::shared_ptr<MessageDatabase> db, ObjectRef ref)
        : PropObject(std::move(db), std::move(ref), "IMsgStore") {}

    HRESULT OpenEntry(ULONG entryIdSize, const ENTRYID* entryId, const IID*, ULONG, ULONG* objectType,
                      IUnknown** object) override {
        if (object == nullptr) return MAPI_E_INVALID_PARAMETER;
        *object = nullptr;
        if (Fails("OpenEntry")) return MAPI_E_CALL_FAILED;
        bool failed = false;
        // A null or empty entry id stands for the store's root folder. For other ids, failed
        // separates a lookup that could not be made from an id that does not exist.
        std::optional<ObjectRef> found = entryId == nullptr || entryIdSize == 0
                                             ? db_->RootFolder(ref_.id)
                                             : db_->Find(std::span<const BYTE>(entryId, entryIdSize), &failed);
        if (failed) return MAPI_E_CALL_FAILED;
        // The database holds objects of other stores too, so one that belongs elsewhere is
        // reported as not found, as is a store's own id.
        if (!found || found->store != ref_.id || found->type == MAPI_STORE) return MAPI_E_NOT_FOUND;
        *object = NewObjectFor(db_, *found);
        // An id that leads to something other than a folder or message, such as an attachment, has
        // no object to open here.
        if (*object == nullptr) return MAPI_E_NOT_FOUND;
        if (objectType != nullptr) *objectType = found->type;
        return S_OK;
    }

    HRESULT GetReceiveFolder(const char16_t*, ULONG, ULONG* entryIdSize, ENTRYID** entryId,
                             char16_t** explicitClass) override {
        if (entryIdSize == nullptr || entryId == nullptr) return MAPI_E_INVALID_PARAMETER;
        *entryIdSize = 0;
        *entryId = nullptr;
        if (explicitClass != nullptr) *explicitClass = nullptr;
        if (Fails("GetReceiveFolder")) return MAPI_E_CALL_FAILED;
        std::optional<StoredProp> folder = db_->ReadProp(ref_, kReceiveFolderTag);
        if (!folder) return MAPI_E_NOT_FOUND;
        void* bytes = nullptr;
        // The id is copied into a block of its own, which the caller must release with
        // MAPIFreeBuffer. The outputs are set after the allocations have succeeded, so a failure
        // leaves them at zero and null.
        if (FAILED(MAPIAllocateBuffer(static_cast<ULONG>(folder->bytes.size()), &bytes))) {
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        std::memcpy(bytes, folder->bytes.data(), folder->bytes.size());
        if (explicitClass != nullptr) {
            void* text = nullptr;
            if (FAILED(MAPIAllocateBuffer(sizeof(char16_t), &text))) {
                // The first block has not been handed to the caller yet, so it must be released
                // here.
                MAPIFreeBuffer(bytes);
                return MAPI_E_NOT_ENOUGH_MEMORY;
            }
            *explicitClass = static_cast<char16_t*>(text);
        }
        *entryIdSize = static_cast<ULONG>(folder->bytes.size());
        *entryId = static_cast<ENTRYID*>(bytes);
        return S_OK;
    }

    HRESULT SetReceiveFolder(const char16_t*, ULONG, ULONG entryIdSize, const ENTRYID* entryId) override {
        if (Fails("SetReceiveFolder")) return MAPI_E_CALL_FAILED;
        if (entryId == nullptr) return MAPI_E_INVALID_PARAMETER;
        std::optional<ObjectRef> folder = db_->Find(std::span<const BYTE>(entryId, entryIdSize));
        // The id must lead to an existing folder of this very store, so a message or another
        // store's folder cannot be set.
        if (!folder || folder->type != MAPI_FOLDER || folder->store != ref_.id) return MAPI_E_NOT_FOUND;
        StoredProp prop;
        prop.tag = kReceiveFolderTag;
        // The id kept is the one the database holds for the folder, not the caller's bytes.
        // GetReceiveFolder later returns it unchanged.
        prop.bytes = folder->eid;
        return db_->WriteProps(ref_, std::span<const StoredProp>(&prop, 1), {}) ? S_OK
                                                                               : MAPI_E_CALL_FAILED;
    }
};

}  // namespace

IMAPITable* NewTable(std::shared_ptr<MessageDatabase> db, TableSource source) {
    // A new object starts with a reference count of one, which belongs to the caller: no AddRef is
    // needed, and one Release destroys it. The other New functions follow the same rule.
    return new Table(std::move(db), std::move(source));
}

IStream* NewStream(std::shared_ptr<MessageDatabase> db, ObjectRef object, ULONG tag,
                   std::vector<BYTE> bytes, bool writable, PropSnapshot snapshot) {
    return new Stream(std::move(db), std::move(object), tag, std::move(bytes), writable, std::move(snapshot));
}

IMsgStore* NewStore(std::shared_ptr<MessageDatabase> db, ObjectRef store) {
    return new Store(std::move(db), std::move(store));
}

IMAPIFolder* NewFolder(std::shared_ptr<MessageDatabase> db, ObjectRef folder) {
    return new Folder(std::move(db), std::move(folder));
}

IMessage* NewMessage(std::shared_ptr<MessageDatabase> db, ObjectRef message,
                     std::optional<std::vector<StoredProp>> snapshot, std::shared_ptr<const MessageParts> parts) {
    return new Message(std::move(db), std::move(message), std::move(snapshot), std::move(parts));
}

IAttach* NewAttach(std::shared_ptr<MessageDatabase> db, ObjectRef attachment) {
    return new Attach(std::move(db), std::move(attachment));
}

IUnknown* NewObjectFor(const std::shared_ptr<MessageDatabase>& db, const ObjectRef& object,
                       std::optional<std::vector<StoredProp>> props) {
    // The properties are used for a message alone; a store or folder drops them and reads from the
    // database. Other types give null, which callers must test for.
    switch (object.type) {
        case MAPI_STORE: return NewStore(db, object);
        case MAPI_FOLDER: return NewFolder(db, object);
        case MAPI_MESSAGE: return NewMessage(db, object, std::move(props));
        default: return nullptr;
    }
}

IUnknown* NewObjectFor(const std::shared_ptr<MessageDatabase>& db, FoundObject found) {
    // Recipients and attachments have a use in messages alone, so other types go to the simpler
    // overload.
    if (found.object.type != MAPI_MESSAGE) return NewObjectFor(db, found.object, std::move(found.props));
    auto parts = std::make_shared<MessageParts>();
    parts->recipients = std::move(found.recipients);
    parts->attachments = std::move(found.attachments);
    // The count that came with the read is kept, not the current one. A write made between the
    // read and this line thus already marks the parts as out of date.
    parts->writeCount = found.writeCount;
    return NewMessage(db, std::move(found.object), std::move(found.props), std::move(parts));
}

const ObjectRef* FolderRefOf(IMAPIFolder* folder) {
    // The cast gives null both for a null folder and for another implementation of the interface.
    // The pointer returned points into the folder object, so it must not be used after that
    // object's last Release.
    auto* ours = dynamic_cast<Folder*>(folder);
    return ours == nullptr ? nullptr : &ours->Ref();
}

}  // namespace platform::mapi
