#include "platform/messaging/MessageDatabase.h"

#include <chrono>
#include <span>
#include <vector>

namespace platform::mapi {
namespace {

// Journal entries older than this are dropped when a program opens the
// database; advise sinks are served within milliseconds.
constexpr std::int64_t kJournalKeepSeconds = 3600;

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<BYTE> TagBytes(std::span<const ULONG> tags) {
    std::vector<BYTE> bytes(tags.size() * 4);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<BYTE>(tags[i] >> (8 * b));
    }
    return bytes;
}

}  // namespace

// Entries are written in time order, so the oldest one tells whether any is
// due: a read, where deleting nothing would still take the write lock.
void MessageDatabase::PruneJournal() {
    std::int64_t cutoff = NowSeconds() - kJournalKeepSeconds;
    SqliteStatement oldest = db_.Prepare("SELECT time FROM events ORDER BY seq LIMIT 1");
    if (!oldest.Step() || oldest.Int(0) >= cutoff) return;
    oldest.Reset();
    // A write of its own, not part of a read transaction that Open holds.
    EndRead();
    // The newest entry always stays, so that numbers only grow (a new entry
    // takes the highest number plus one) and no reader sees a number twice.
    SqliteStatement prune = db_.Prepare(
        "DELETE FROM events WHERE time < ?1 AND seq < (SELECT max(seq) FROM events)");
    prune.Bind(1, cutoff);
    prune.Run();
}

std::int64_t MessageDatabase::LastEventSeq() {
    std::lock_guard lock(mutex_);
    SqliteStatement last = db_.Prepare("SELECT coalesce(max(seq), 0) FROM events");
    return last.Step() ? last.Int(0) : 0;
}

bool MessageDatabase::Journal(ULONG type, const ObjectRef& object, std::span<const ULONG> tags,
                              const EntryId& oldEid, const EntryId& oldParent, std::int64_t mustExist) {
    std::vector<BYTE> tagBytes = TagBytes(tags);
    insertEvent_.Bind(1, NowSeconds())
        .Bind(2, static_cast<std::int64_t>(type))
        .Bind(3, static_cast<std::int64_t>(object.type))
        .Bind(4, object.store)
        .BindBlob(5, object.eid.data(), object.eid.size())
        .Bind(6, object.parent)
        .BindBlob(7, oldEid.data(), oldEid.size())
        .BindBlob(8, oldParent.data(), oldParent.size())
        .BindBlob(9, tagBytes.data(), tagBytes.size());
    if (mustExist != 0) insertEvent_.Bind(10, mustExist);
    bool added = insertEvent_.Run() && (mustExist == 0 || db_.Changes() == 1);
    if (added) journaled_ = true;
    return added;
}

}  // namespace platform::mapi
