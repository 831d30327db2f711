// CombinedWrites: the writes SQLite makes to one database file or one
// write-ahead log, gathered while they run on from each other and handed to
// the file in one write. Internal to the platform's VFS (DeviceVfs.h).
//
// SQLite writes a commit as two writes per page into the log (a frame's
// 24-byte header, then the page) and a checkpoint as one write per page into
// the database. Where the file system makes every write wait for the disk (a
// file system mounted to write synchronously, a slow card), the number of
// writes is the cost; their size hardly counts.
//
// What is held is written, in the order SQLite wrote it, before anything can
// depend on it:
// - in a log, at the end of a transaction's commit frame (the frame whose
//   header carries the database size), before SQLite publishes the commit in
//   the shared WAL index, so that another program never finds a committed
//   frame missing and a commit that returned is in the file as before, its
//   durability unchanged (a program that dies after it loses nothing);
// - in either file, before any other call on the file (a read, a sync, a
//   truncation, a lock change, a size query, a file control, a shared-memory
//   call, the close), so that SQLite's own syncs sync what it wrote, its reads
//   read it, and a checkpoint's pages are in the database before the checkpoint
//   is recorded (SQLite syncs the database first at every synchronous level but
//   OFF, which the platform never uses);
// - when the next write does not start where the held ones end, and before
//   more than kLimitBytes would be held.
// A log write of any other shape than SQLite's frames and log header is not
// held: what is held is written first, then the write itself.
//
// A failing write of what was held is reported by the call that caused it
// (the write, sync, read ... that SQLite made), as SQLite's own write would
// have failed: the held bytes are dropped, like a write that failed part way.
// In a log, a write (or a frame's page) that would make a held transaction
// pass the limit writes the held part first: the transaction reaches the
// file in pieces of at most kLimitBytes, in order, the commit frame last.
// Not thread-safe: SQLite calls one file's methods from one thread at a time.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <vector>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

class CombinedWrites {
public:
    enum class FileKind { Database, WriteAheadLog };
    // The most that is written at once: SQLite's unix files write no more
    // than 128 KiB - 1 bytes in one call.
    static constexpr std::size_t kLimitBytes = 96 * 1024;

    // Writes that will be handed to `real`, a file of the base VFS that
    // outlives this object.
    CombinedWrites(FileKind kind, sqlite3_file* real);
    CombinedWrites(const CombinedWrites&) = delete;
    CombinedWrites& operator=(const CombinedWrites&) = delete;

    // Takes one write of SQLite's: held, or written now (with what was held
    // before it). SQLITE_OK, or the error of a write made now.
    int Write(const void* data, int amount, sqlite3_int64 offset);
    // Writes what is held. SQLITE_OK, or the error of that write.
    int Flush();

private:
    // Appends the write to what is held, first writing what is held when
    // both would pass kLimitBytes. SQLITE_OK, or the error of that write.
    int Hold(const void* data, int amount, sqlite3_int64 offset);
    int WriteThrough(const void* data, int amount, sqlite3_int64 offset);
    int WriteToLog(const void* data, int amount, sqlite3_int64 offset);

    FileKind kind_;
    sqlite3_file* real_;
    std::vector<unsigned char> held_;
    sqlite3_int64 heldOffset_ = 0;
    // In a log: the last held write was a frame header, whose page comes next.
    bool pageExpected_ = false;
    bool commitFrame_ = false;
};

}  // namespace platform

#pragma GCC visibility pop
