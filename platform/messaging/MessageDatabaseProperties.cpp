/*
 * Turns property values between the SPropValue of a caller, the StoredProp kept in memory and the
 * rows of the props table, and answers property reads by merging stored rows with values computed
 * from the object. On the way in, ToStoredProp makes a value that PutProp or PutProps binds to a
 * statement; on the way out, StoredProps loads the rows, SelectProps picks or computes an entry
 * per tag and ToPropValues packs them into one block. The cached statements are shared state: the
 * reads here take mutex_ around them, while the write helpers neither lock nor begin a transaction
 * and leave both to their caller.
 */
#include "platform/messaging/MessageDatabase.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/messaging/MessageDatabaseValues.h"

namespace platform::mapi {
namespace {

// Decides which field of a StoredProp holds the value, `bytes` or `number`. ReadValue and
// BindValue both rely on it, so a value is read back into the field it was written from.
bool IsByteType(ULONG tag) {
    ULONG type = PROP_TYPE(tag);
    return type == PT_UNICODE || type == PT_BINARY;
}

}  // namespace

namespace stored {

std::vector<BYTE> Utf16Bytes(std::u16string_view text) {
    std::vector<BYTE> bytes(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<BYTE>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
    return bytes;
}

StoredProp TextProp(ULONG tag, std::u16string_view text) {
    StoredProp prop;
    prop.tag = tag;
    prop.bytes = Utf16Bytes(text);
    return prop;
}

StoredProp BinaryProp(ULONG tag, const EntryId& bytes) {
    StoredProp prop;
    prop.tag = tag;
    prop.bytes = bytes;
    return prop;
}

// The tag must come from the caller, because its type decides how the column is read: StoredProps
// takes it from the row itself, ReadProp from its argument.
StoredProp ReadValue(const SqliteStatement& row, ULONG tag, int column) {
    StoredProp prop;
    prop.tag = tag;
    if (IsByteType(tag)) {
        prop.bytes = row.Blob(column);
    } else {
        prop.number = row.Int(column);
    }
    return prop;
}

}  // namespace stored

namespace {

using stored::BinaryProp;
using stored::ReadValue;
using stored::Utf16Bytes;

StoredProp NumberProp(ULONG tag, std::int64_t number) {
    StoredProp prop;
    prop.tag = tag;
    prop.number = number;
    return prop;
}

void BindValue(SqliteStatement& statement, int index, const StoredProp& prop) {
    if (IsByteType(prop.tag)) {
        statement.BindBlob(index, prop.bytes.data(), prop.bytes.size());
    } else {
        statement.Bind(index, prop.number);
    }
}

}  // namespace

// The id survives and only the type changes, so a caller can still tell which property is missing:
// 0x0037001F becomes 0x0037000A.
StoredProp MissingProp(ULONG tag) {
    StoredProp prop;
    prop.tag = PROP_TAG(PT_ERROR, PROP_ID(tag));
    prop.number = MAPI_E_NOT_FOUND;
    return prop;
}

// `stored` is reset before anything is checked, so after false it holds the tag without a value
// and must not be written. An error value, as made from MissingProp, ends in the default case and
// cannot be stored.
bool ToStoredProp(const SPropValue& value, StoredProp& stored) {
    stored = StoredProp();
    stored.tag = value.ulPropTag;
    switch (PROP_TYPE(value.ulPropTag)) {
        case PT_I2: stored.number = value.Value.i; return true;
        // Read unsigned: a caller's -1 is stored as 4294967295, and the cast in FillValue gives
        // the same 32 bits back. PT_I2 above keeps its sign instead.
        case PT_LONG: stored.number = value.Value.ul; return true;
        case PT_BOOLEAN: stored.number = value.Value.b != 0 ? 1 : 0; return true;
        case PT_I8: stored.number = value.Value.li; return true;
        case PT_SYSTIME:
            // The high half is widened before the shift, since a 32-bit value cannot be shifted by
            // 32. High 1 and low 2 give 4294967298.
            stored.number = static_cast<std::int64_t>(
                (static_cast<std::uint64_t>(value.Value.ft.dwHighDateTime) << 32) |
                value.Value.ft.dwLowDateTime);
            return true;
        case PT_UNICODE: {
            if (value.Value.lpszW == nullptr) return false;
            // The text ends at its first zero unit; the terminator itself is not stored.
            stored.bytes = Utf16Bytes(std::u16string_view(value.Value.lpszW));
            return true;
        }
        case PT_BINARY:
            // An empty binary value may come with a null pointer; a null pointer with a count
            // above zero is refused before the copy below would read through it.
            if (value.Value.bin.cb > 0 && value.Value.bin.lpb == nullptr) return false;
            stored.bytes.assign(value.Value.bin.lpb, value.Value.bin.lpb + value.Value.bin.cb);
            return true;
        default: return false;
    }
}

namespace {

// The bytes a value needs after the values, kept to the values' alignment
// so that the next one starts aligned.
std::size_t ExtraBytes(const StoredProp& prop) {
    std::size_t size = 0;
    switch (PROP_TYPE(prop.tag)) {
        // Room for the whole units and a terminator: "Hi" is stored as 4 bytes and needs (4 / 2 +
        // 1) * 2 = 6.
        case PT_UNICODE: size = (prop.bytes.size() / 2 + 1) * 2; break;
        // The additional byte keeps the pointer of an empty value inside the block, even when that
        // value comes last.
        case PT_BINARY: size = prop.bytes.size() + 1; break;
        default: return 0;
    }
    constexpr std::size_t kAlign = alignof(SPropValue);
    // Rounds up to the next multiple of kAlign: with an alignment of 8, 6 becomes 8 and 9 becomes
    // 16.
    return (size + kAlign - 1) / kAlign * kAlign;
}

// Fills `value` from `prop`, its text or bytes written at `extra`.
void FillValue(SPropValue& value, const StoredProp& prop, BYTE* extra) {
    value = SPropValue();
    value.ulPropTag = prop.tag;
    switch (PROP_TYPE(prop.tag)) {
        case PT_I2: value.Value.i = static_cast<short>(prop.number); break;
        case PT_LONG: value.Value.ul = static_cast<ULONG>(prop.number); break;
        case PT_BOOLEAN: value.Value.b = prop.number != 0 ? 1 : 0; break;
        case PT_I8: value.Value.li = prop.number; break;
        case PT_ERROR: value.Value.err = static_cast<SCODE>(prop.number); break;
        case PT_SYSTIME: {
            auto ticks = static_cast<std::uint64_t>(prop.number);
            // The reverse of the joining in ToStoredProp: 4294967298 gives low 2 and high 1.
            value.Value.ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
            value.Value.ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
            break;
        }
        case PT_UNICODE: {
            std::size_t units = prop.bytes.size() / 2;
            auto* chars = reinterpret_cast<char16_t*>(extra);
            for (std::size_t c = 0; c < units; ++c) {
                chars[c] = static_cast<char16_t>(prop.bytes[2 * c] | (prop.bytes[2 * c + 1] << 8));
            }
            // This is the unit that ExtraBytes adds to the length of the text.
            chars[units] = u'\0';
            value.Value.lpszW = chars;
            break;
        }
        case PT_BINARY: {
            if (!prop.bytes.empty()) std::memcpy(extra, prop.bytes.data(), prop.bytes.size());
            value.Value.bin.cb = static_cast<ULONG>(prop.bytes.size());
            value.Value.bin.lpb = extra;
            break;
        }
        default: value.Value.x = 0; break;
    }
}

// One block for the values and everything they point at: a row of a table
// or a GetProps answer costs one allocation, not one per text.
template <class Each>
SPropValue* ToPropValuesOf(std::size_t count, Each&& each) {
    // Two passes over the same values: the first measures, the second fills. `each` must return
    // the same value for an index both times, or the second pass could write beyond the block.
    std::size_t extra = 0;
    for (std::size_t i = 0; i < count; ++i) extra += ExtraBytes(each(i));
    // No values still get a block with room for one, so a null result means failure and not an
    // empty list.
    std::size_t size = sizeof(SPropValue) * (count == 0 ? 1 : count) + extra;
    if (size > 0xFFFFFFFFu) return nullptr;
    void* block = nullptr;
    if (FAILED(MAPIAllocateBuffer(static_cast<ULONG>(size), &block))) return nullptr;
    auto* values = static_cast<SPropValue*>(block);
    // The texts and bytes start right behind the array. The size of an array element is a multiple
    // of its alignment, so this start is aligned, and the rounding in ExtraBytes keeps each later
    // one so.
    BYTE* next = static_cast<BYTE*>(block) + sizeof(SPropValue) * (count == 0 ? 1 : count);
    for (std::size_t i = 0; i < count; ++i) {
        const StoredProp& prop = each(i);
        FillValue(values[i], prop, next);
        next += ExtraBytes(prop);
    }
    return values;
}

}  // namespace

SPropValue* ToPropValues(std::span<const StoredProp> props) {
    return ToPropValuesOf(props.size(), [&](std::size_t i) -> const StoredProp& { return props[i]; });
}

// Takes the pointers that SelectProps returns, so the values are copied once, straight into the
// block.
SPropValue* ToPropValues(std::span<const StoredProp* const> props) {
    return ToPropValuesOf(props.size(), [&](std::size_t i) -> const StoredProp& { return *props[i]; });
}

// Must stay in step with ComputedProp: SelectProps uses the result of that one unchecked whenever
// this returns true. A tag refused here, such as PR_ENTRYID of an object without an entry id, is
// looked up among the stored properties instead.
bool MessageDatabase::IsComputed(const ObjectRef& object, ULONG tag) const {
    switch (tag) {
        case PR_OBJECT_TYPE: return true;
        case PR_ENTRYID: return !object.eid.empty();
        case PR_PARENT_ENTRYID: return object.type == MAPI_FOLDER || object.type == MAPI_MESSAGE;
        case PR_SUBFOLDERS:
        case PR_CONTENT_COUNT: return object.type == MAPI_FOLDER;
        case PR_ATTACH_NUM: return object.type == MAPI_ATTACH;
        case PR_ROWID: return object.type == MAPI_MAILUSER;
        default: return false;
    }
}

// Does not check whether the tag suits the object's type; IsComputed has to be asked first.
std::optional<StoredProp> MessageDatabase::ComputedProp(const ObjectRef& object, ULONG tag) {
    switch (tag) {
        case PR_OBJECT_TYPE: return NumberProp(tag, object.type);
        case PR_ENTRYID: return BinaryProp(tag, object.eid);
        case PR_PARENT_ENTRYID: {
            // The object may have moved since it was opened. A root folder
            // is its own parent, as on the phone.
            std::optional<ObjectRef> now = FindById(object.id);
            // When the object is not found any more, the parent known from when it was opened is
            // used.
            std::int64_t parent = now ? now->parent : object.parent;
            return BinaryProp(tag, parent == 0 ? object.eid : EntryIdOf(parent));
        }
        case PR_SUBFOLDERS: {
            // The thread may already hold mutex_ through the ReadScope of SelectProps; the mutex
            // is recursive, so locking again is fine.
            std::lock_guard lock(mutex_);
            hasChildFolder_.Bind(1, object.id).Bind(2, static_cast<std::int64_t>(MAPI_FOLDER));
            bool any = hasChildFolder_.Step();
            hasChildFolder_.Reset();
            return NumberProp(tag, any ? 1 : 0);
        }
        case PR_CONTENT_COUNT: {
            std::lock_guard lock(mutex_);
            countChildren_.Bind(1, object.id).Bind(2, static_cast<std::int64_t>(MAPI_MESSAGE));
            // The number is taken before Reset, which gives up the row.
            std::int64_t count = countChildren_.Step() ? countChildren_.Int(0) : 0;
            countChildren_.Reset();
            return NumberProp(tag, count);
        }
        case PR_ATTACH_NUM:
        case PR_ROWID: return NumberProp(tag, object.num);
        default: return std::nullopt;
    }
}

// The lock covers the whole loop, because props_ is one cursor shared by all threads. Column 0 is
// the tag and column 1 the value.
std::vector<StoredProp> MessageDatabase::StoredProps(std::int64_t object) {
    std::lock_guard lock(mutex_);
    props_.Bind(1, object);
    std::vector<StoredProp> found;
    while (props_.Step()) {
        found.push_back(ReadValue(props_, static_cast<ULONG>(props_.Int(0)), 1));
    }
    // A statement left without a reset could keep SQLite's read transaction open.
    props_.Reset();
    return found;
}

std::vector<StoredProp> MessageDatabase::ReadProps(const ObjectRef& object, std::span<const ULONG> tags) {
    ReadScope reading(*this);
    // The props table is read only when some tag needs it: PR_ENTRYID and PR_CONTENT_COUNT of a
    // folder do without. The scope above lets the stored and the computed values come from one
    // state of the database.
    bool needStored = tags.empty();
    for (ULONG tag : tags) needStored = needStored || !IsComputed(object, tag);
    std::vector<StoredProp> stored = needStored ? StoredProps(object.id) : std::vector<StoredProp>();
    return ReadProps(object, tags, stored);
}

std::vector<StoredProp> MessageDatabase::ReadProps(const ObjectRef& object, std::span<const ULONG> tags,
                                                   std::span<const StoredProp> stored) {
    std::vector<StoredProp> made;
    std::vector<const StoredProp*> selected = SelectProps(object, tags, stored, made);
    std::vector<StoredProp> result;
    result.reserve(selected.size());
    // Copied because the pointers lead into `made`, which ends with this call, and into `stored`,
    // which belongs to the caller.
    for (const StoredProp* prop : selected) result.push_back(*prop);
    return result;
}

std::vector<const StoredProp*> MessageDatabase::SelectProps(const ObjectRef& object, std::span<const ULONG> tags,
                                                            std::span<const StoredProp> stored,
                                                            std::vector<StoredProp>& made) {
    // A computed property may take several reads (PR_PARENT_ENTRYID takes two).
    ReadScope reading(*this);
    // The computed properties listed when no tags are given. PR_SUBFOLDERS and PR_CONTENT_COUNT
    // are computed only when asked for by tag.
    constexpr ULONG kComputed[] = {PR_ENTRYID, PR_ROWID, PR_ATTACH_NUM, PR_PARENT_ENTRYID, PR_OBJECT_TYPE};
    // Each tag adds at most one entry to `made`, so the capacity reserved below is never exceeded.
    // Adding a second entry for a tag could move the vector and leave the earlier pointers
    // dangling.
    made.clear();
    // Reserved up front: the result points into it.
    made.reserve(tags.empty() ? std::size(kComputed) : tags.size());
    std::vector<const StoredProp*> result;
    if (tags.empty()) {
        for (ULONG tag : kComputed) {
            if (IsComputed(object, tag)) result.push_back(&made.emplace_back(*ComputedProp(object, tag)));
        }
        for (const StoredProp& prop : stored) {
            // Ids from 0x7C00 up are left out of the full list, among them kReceiveFolderTag with
            // 0x7C01. Asked for by tag, they are found like others.
            if (PROP_ID(prop.tag) < 0x7C00) result.push_back(&prop);
        }
        return result;
    }
    result.reserve(tags.size());
    // Each round adds exactly one pointer, so result[i] answers tags[i], also when a tag is
    // repeated. A computed value goes before a stored one of the same tag.
    for (ULONG tag : tags) {
        if (IsComputed(object, tag)) {
            result.push_back(&made.emplace_back(*ComputedProp(object, tag)));
            continue;
        }
        // The whole tag is compared, type included: a stored text asked for as PT_BINARY counts as
        // missing.
        auto found = std::find_if(stored.begin(), stored.end(),
                                  [tag](const StoredProp& prop) { return prop.tag == tag; });
        if (found != stored.end()) {
            result.push_back(&*found);
        } else if (tag == PR_ATTACH_SIZE && object.type == MAPI_ATTACH) {
            // Without a size of its own an attachment measures its data.
            auto data = std::find_if(stored.begin(), stored.end(), [](const StoredProp& prop) {
                return prop.tag == PR_ATTACH_DATA_BIN;
            });
            // Measures only what `stored` holds. If it was read without the data, as the
            // properties of a MessagePart are, and has no PR_ATTACH_SIZE either, the answer is 0.
            result.push_back(&made.emplace_back(
                NumberProp(tag, data == stored.end() ? 0 : static_cast<std::int64_t>(data->bytes.size()))));
        } else {
            result.push_back(&made.emplace_back(MissingProp(tag)));
        }
    }
    return result;
}

// Looks only at stored rows: a computed property gives nullopt here unless a row of that tag
// exists.
std::optional<StoredProp> MessageDatabase::ReadProp(const ObjectRef& object, ULONG tag) {
    std::lock_guard lock(mutex_);
    prop_.Bind(1, object.id).Bind(2, static_cast<std::int64_t>(tag));
    std::optional<StoredProp> found;
    if (prop_.Step()) found = ReadValue(prop_, tag, 0);
    prop_.Reset();
    return found;
}

bool MessageDatabase::PutProp(std::int64_t object, const StoredProp& prop) {
    putProp_.Bind(1, object).Bind(2, static_cast<std::int64_t>(prop.tag));
    BindValue(putProp_, 3, prop);
    return putProp_.Run();
}

// Many values at once: one statement of up to kRowsPerStatement rows costs
// little more than one of a single row.
bool MessageDatabase::PutProps(std::int64_t object, std::span<const StoredProp* const> props) {
    // 40 values are written as 16, 16 and 8; an empty list succeeds without a statement. When a
    // later group fails, the earlier ones are already written, so the caller has to roll its
    // transaction back.
    while (!props.empty()) {
        std::size_t rows = std::min(props.size(), kRowsPerStatement);
        SqliteStatement& put = RowsStatement(putProps_, rows, [](std::size_t count) {
            std::string sql = "INSERT OR REPLACE INTO props(object, tag, value) VALUES";
            for (std::size_t i = 0; i < count; ++i) {
                sql += (i == 0 ? "" : ",");
                // All rows share ?1, the object. Row i takes two more parameters: ?2 and ?3 for
                // row 0, ?32 and ?33 for row 15. The binding below computes the same indexes.
                sql += "(?1, ?" + std::to_string(2 * i + 2) + ", ?" + std::to_string(2 * i + 3) + ")";
            }
            return sql;
        });
        put.Bind(1, object);
        for (std::size_t i = 0; i < rows; ++i) {
            int index = static_cast<int>(2 * i + 2);
            put.Bind(index, static_cast<std::int64_t>(props[i]->tag));
            BindValue(put, index + 1, *props[i]);
        }
        if (!put.Run()) return false;
        props = props.subspan(rows);
    }
    return true;
}

bool MessageDatabase::RemoveProps(std::int64_t object, std::span<const ULONG> tags) {
    while (!tags.empty()) {
        std::size_t rows = std::min(tags.size(), kRowsPerStatement);
        SqliteStatement& remove = RowsStatement(removeProps_, rows, [](std::size_t count) {
            std::string sql = "DELETE FROM props WHERE object = ?1 AND tag IN (";
            for (std::size_t i = 0; i < count; ++i) {
                // Three tags give "IN (?2, ?3, ?4)", since ?1 is the object. A tag without a row
                // matches nothing, which is no error.
                sql += (i == 0 ? "?" : ", ?") + std::to_string(i + 2);
            }
            return sql + ")";
        });
        remove.Bind(1, object);
        for (std::size_t i = 0; i < rows; ++i) remove.Bind(static_cast<int>(i + 2), static_cast<std::int64_t>(tags[i]));
        if (!remove.Run()) return false;
        tags = tags.subspan(rows);
    }
    return true;
}

SqliteStatement& MessageDatabase::RowsStatement(std::vector<SqliteStatement>& cache, std::size_t rows,
                                                 std::string (*sql)(std::size_t)) {
    // The index is the number of rows, so slot 0 stays unused. Growing the cache moves its
    // statements: a returned reference holds only until the next call with that cache, which is
    // why the loops above fetch it anew each round.
    if (cache.size() < rows + 1) cache.resize(rows + 1);
    // Prepared once per count, so one cache must always be used with the same `sql`.
    if (!cache[rows].Valid()) cache[rows] = db_.Prepare(sql(rows));
    return cache[rows];
}

bool MessageDatabase::CopyProps(std::int64_t from, std::int64_t to) {
    // SQLite copies the rows itself, ids from 0x7C00 up included. Unlike PutProps this insert
    // replaces nothing, so `to` should not hold any of the tags yet.
    SqliteStatement copy = db_.Prepare(
        "INSERT INTO props(object, tag, value) SELECT ?2, tag, value FROM props WHERE object = ?1");
    copy.Bind(1, from).Bind(2, to);
    return copy.Run();
}

}  // namespace platform::mapi
