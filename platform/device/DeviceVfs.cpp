/*
 * Registers with SQLite a VFS that forwards its work to the default one, adding combined writes
 * and injected disk failures on the way. DeviceVfsName must run first: it finds the base VFS that
 * the functions here rely on and registers the wrapper. Open then pairs each SQLite file with a
 * real file of the base VFS and, for a database or log, with a CombinedWrites that Write fills.
 * Calls that could depend on held bytes flush them before reaching the real file. Where a failure
 * can be injected, it is asked for before anything else happens.
 */
#include "platform/device/DeviceVfs.h"

#include <sqlite3.h>

#include <mutex>
#include <new>

#include "platform/device/CombinedWrites.h"
#include "platform/base/FailureInjection.h"

namespace platform {
namespace {

constexpr char kName[] = "quillmoor-device";

// Set once, before deviceVfs is registered, so the functions SQLite reaches through that VFS use
// it without a null check.
sqlite3_vfs* base = nullptr;

// A file of the wrapping VFS: SQLite's space for it holds this header and,
// right behind it, the real file of the base VFS. A database or log also
// has its combined writes.
struct DeviceFile {
    // Must stay the first member: SQLite passes a pointer to this header, and the casts to
    // DeviceFile rely on both having the same address.
    sqlite3_file header;
    // Owned: made in Open, deleted in Close. Null for journals and temporary files, whose writes
    // go straight to the real file.
    CombinedWrites* combined;
    // Points into the same block SQLite allocated, so it is closed but never freed on its own.
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<DeviceFile*>(file)->real; }

// Writes what the file holds before a call that may depend on it: SQLITE_OK,
// or the error of that write, which the call reports instead of its own.
int Flushed(sqlite3_file* file) {
    CombinedWrites* combined = reinterpret_cast<DeviceFile*>(file)->combined;
    return combined != nullptr ? combined->Flush() : SQLITE_OK;
}

// The flush comes first because it still needs the open real file. Its failure does not stop the
// close, which would leave the real file open; it is only remembered and reported ahead of the
// close's own result.
int Close(sqlite3_file* file) {
    auto* wrapper = reinterpret_cast<DeviceFile*>(file);
    int flushed = Flushed(file);
    delete wrapper->combined;
    wrapper->combined = nullptr;
    sqlite3_file* real = Real(file);
    int closed = real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
    return flushed != SQLITE_OK ? flushed : closed;
}

int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
    // An injected failure returns before the flush, so held bytes stay held and a later call can
    // still write them.
    if (ShouldFailDisk(DiskOperation::Read)) return SQLITE_IOERR_READ;
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xRead(Real(file), data, amount, offset);
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    // Asked once for each write SQLite makes, not for each one that reaches the file. Three log
    // frames with 4096-byte pages are six writes and ask six times, though their 3 * (24 + 4096) =
    // 12360 bytes may go out together.
    if (ShouldFailDisk(DiskOperation::Write)) return SQLITE_IOERR_WRITE;
    if (CombinedWrites* combined = reinterpret_cast<DeviceFile*>(file)->combined) {
        // SQLITE_OK may mean only that the bytes are held; an error in writing them then comes out
        // of a later call.
        return combined->Write(data, amount, offset);
    }
    return Real(file)->pMethods->xWrite(Real(file), data, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (ShouldFailDisk(DiskOperation::Truncate)) return SQLITE_IOERR_TRUNCATE;
    // A held write beyond the new size, made after the truncation, would lengthen the file again.
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
    if (ShouldFailDisk(DiskOperation::Sync)) return SQLITE_IOERR_FSYNC;
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xSync(Real(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    // Held bytes may lie past the real end. With a 4096-byte page held at offset 8192 of an
    // 8192-byte file, the base VFS alone would answer 8192 instead of 12288.
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level) {
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xLock(Real(file), level);
}
// Flushes while the lock still keeps others out, then unlocks even if that failed, so that a write
// error does not leave other programs locked out. The write error is the one reported.
int Unlock(sqlite3_file* file, int level) {
    int flushed = Flushed(file);
    int unlocked = Real(file)->pMethods->xUnlock(Real(file), level);
    return flushed != SQLITE_OK ? flushed : unlocked;
}
int CheckReservedLock(sqlite3_file* file, int* out) {
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }
int DeviceCharacteristics(sqlite3_file* file) {
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
// The WAL index lives in shared memory, which is no disk operation of its own.
// A barrier only orders SQLite's own stores in it (and cannot report a
// failed write): it writes nothing held.
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    // The base VFS may hand out a pointer into a memory map of the file, which shows only what has
    // been written to it.
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    if (int rc = Flushed(file); rc != SQLITE_OK) return rc;
    return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// Version 3 tells SQLite that the shared-memory calls and Fetch and Unfetch may be used. They call
// the same entries of the real file unchecked, so its table must have them too.
const sqlite3_io_methods kMethods = {3,        Close,           Read,        Write,       Truncate,
                                     Sync,     FileSize,        Lock,        Unlock,      CheckReservedLock,
                                     FileControl, SectorSize,   DeviceCharacteristics, ShmMap, ShmLock,
                                     ShmBarrier, ShmUnmap,      Fetch,       Unfetch};

int Open(sqlite3_vfs* /*vfs*/, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* wrapper = reinterpret_cast<DeviceFile*>(file);
    // The first byte behind the wrapper, in the room szOsFile reserves. With 8-byte pointers the
    // wrapper takes 24 bytes, so a base file of 120 bytes makes SQLite allocate 144 and starts at
    // byte 24.
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    wrapper->header.pMethods = nullptr;
    wrapper->combined = nullptr;
    int result = base->xOpen(base, name, wrapper->real, flags, outFlags);
    // A file the base VFS did not open has no methods: SQLite then closes nothing.
    if (wrapper->real->pMethods == nullptr) return result;
    // Set even when the result is an error: a real file with methods has to be closed, and SQLite
    // calls Close only if the header has methods.
    wrapper->header.pMethods = &kMethods;
    // Rollback journals and temporary files are written as SQLite writes them;
    // without memory for the combining, so is everything.
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0) {
        wrapper->combined = new (std::nothrow) CombinedWrites(CombinedWrites::FileKind::Database, wrapper->real);
    } else if ((flags & SQLITE_OPEN_WAL) != 0) {
        wrapper->combined = new (std::nothrow) CombinedWrites(CombinedWrites::FileKind::WriteAheadLog, wrapper->real);
    }
    return result;
}

int Delete(sqlite3_vfs* /*vfs*/, const char* name, int syncDirectory) {
    if (ShouldFailDisk(DiskOperation::Delete)) return SQLITE_IOERR_DELETE;
    return base->xDelete(base, name, syncDirectory);
}

// This and the calls below pass the base VFS its own object, not the wrapper's, since its
// functions may read their own fields there; SQLite's unix VFS, for one, uses pAppData, which is
// null in deviceVfs.
int Access(sqlite3_vfs* /*vfs*/, const char* name, int flags, int* out) {
    return base->xAccess(base, name, flags, out);
}
int FullPathname(sqlite3_vfs* /*vfs*/, const char* name, int size, char* out) {
    return base->xFullPathname(base, name, size, out);
}
void* DlOpen(sqlite3_vfs* /*vfs*/, const char* name) { return base->xDlOpen(base, name); }
void DlError(sqlite3_vfs* /*vfs*/, int size, char* out) { base->xDlError(base, size, out); }
void (*DlSym(sqlite3_vfs* /*vfs*/, void* library, const char* symbol))(void) {
    return base->xDlSym(base, library, symbol);
}
void DlClose(sqlite3_vfs* /*vfs*/, void* library) { base->xDlClose(base, library); }
int Randomness(sqlite3_vfs* /*vfs*/, int size, char* out) { return base->xRandomness(base, size, out); }
int Sleep(sqlite3_vfs* /*vfs*/, int microseconds) { return base->xSleep(base, microseconds); }
int CurrentTime(sqlite3_vfs* /*vfs*/, double* out) { return base->xCurrentTime(base, out); }
int LastError(sqlite3_vfs* /*vfs*/, int size, char* out) { return base->xGetLastError(base, size, out); }
int CurrentTimeInt64(sqlite3_vfs* /*vfs*/, sqlite3_int64* out) { return base->xCurrentTimeInt64(base, out); }
int SetSystemCall(sqlite3_vfs* /*vfs*/, const char* name, sqlite3_syscall_ptr call) {
    return base->xSetSystemCall(base, name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* /*vfs*/, const char* name) {
    return base->xGetSystemCall(base, name);
}
const char* NextSystemCall(sqlite3_vfs* /*vfs*/, const char* name) { return base->xNextSystemCall(base, name); }

// Static because SQLite keeps the pointer it is given and links the registered VFSes through it.
sqlite3_vfs deviceVfs;

}  // namespace

// Safe to call from several threads, as call_once makes the others wait for the first. The outcome
// is final: after a failure each later call returns null without another try.
const char* DeviceVfsName() {
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [] {
        base = sqlite3_vfs_find(nullptr);
        // CurrentTimeInt64 needs version 2 of the base VFS and the system-call functions version
        // 3; an older one lacks those fields.
        if (base == nullptr || base->iVersion < 3) return;
        // Names are passed on unchanged, so the base's path limit holds here too. The first null
        // is the list link, which SQLite fills in when registering.
        deviceVfs = sqlite3_vfs{3,
                               static_cast<int>(sizeof(DeviceFile)) + base->szOsFile,
                               base->mxPathname,
                               nullptr,
                               kName,
                               nullptr,
                               Open,
                               Delete,
                               Access,
                               FullPathname,
                               DlOpen,
                               DlError,
                               DlSym,
                               DlClose,
                               Randomness,
                               Sleep,
                               CurrentTime,
                               LastError,
                               CurrentTimeInt64,
                               SetSystemCall,
                               GetSystemCall,
                               NextSystemCall};
        // The 0 leaves the default VFS as it was, so a connection gets this one only by asking for
        // its name.
        registered = sqlite3_vfs_register(&deviceVfs, 0) == SQLITE_OK;
    });
    return registered ? kName : nullptr;
}

}  // namespace platform
