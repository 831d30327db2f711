// The device's SQLite VFS, which every database of the platform opens: the
// default unix VFS, with every write, sync, truncation, delete and read
// first asking ShouldFailDisk() (FailureInjection.h), so that tests fail
// SQLite's N-th disk operation as they fail the platform's own (one
// operation per write that SQLite makes). While no failure rule is set it
// forwards each call, except that the writes to a database and its
// write-ahead log are combined (CombinedWrites.h): a commit or a checkpoint
// reaches the disk in a few writes instead of one or two per page.
#pragma once

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// The VFS's name for sqlite3_open_v2, registered (not as the default) at the
// first call. Thread-safe. nullptr, meaning SQLite's default, when SQLite has
// no default VFS to wrap.
const char* DeviceVfsName();

}  // namespace platform

#pragma GCC visibility pop
