// The phone's file system on the device: a phone path (backslashes, rooted at
// "\", a relative path starting at the root) maps to a host path under
// <device>/fs/. Each component is matched without regard to letter case
// against what exists, so "SMSBackup" and "smsBackup" name one directory.
// ".." never leaves fs/. Every call can be made to fail by its name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/WinTypes.h"

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// <device>/fs, created on first use.
std::filesystem::path FileSystemRoot();

// The host path that `phonePath` names. Components that exist in another
// letter case take the existing name; missing ones keep the given name.
std::filesystem::path HostPath(std::u16string_view phonePath);
// HostPath as a plain string, for a path that goes straight to a system call.
std::string HostName(std::u16string_view phonePath);
// The size of the host file `hostName` (as HostName gives it), in one stat;
// false when it cannot be told.
bool HostFileSize(const std::string& hostName, std::uint64_t* size);

// Which host file a name or an open descriptor stands for, and its size.
struct HostFileStatus {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    // Whether both are the same file (whatever their sizes).
    bool SameFile(const HostFileStatus& other) const { return device == other.device && inode == other.inode; }
};
// The status of the host file `hostName`, in one stat; false when it cannot
// be told.
bool StatHostFile(const std::string& hostName, HostFileStatus* status);
// The status of the file open on `fd` (as StreamDescriptor gives it), in one
// fstat; false when it cannot be told.
bool StatOpenFile(int fd, HostFileStatus* status);

}  // namespace platform

inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// The error of the calling thread's last failed file call.
DWORD GetLastError();
void SetLastError(DWORD error);

// Opens a file with a C runtime mode ("r", "w", "a", "a+", "wb", "ab+",
// "rb+"…; "t" is accepted and means the same as binary, since data files use
// line feeds). Returns nullptr on failure. Failure injection name "_wfopen";
// a stream opened while any failure rule is set writes through
// ShouldFailDisk (FailureInjection.h), so its N-th write to the disk can be
// failed.
std::FILE* _wfopen(std::u16string_view path, std::u16string_view mode);

// Creates one directory; its parent must exist. Fails with
// ERROR_ALREADY_EXISTS when it exists, ERROR_PATH_NOT_FOUND without a parent.
BOOL CreateDirectoryW(std::u16string_view path, const void* securityAttributes);

// Renames a file; fails with ERROR_ALREADY_EXISTS when the target exists.
// The rename is a disk operation ("DiskRename", FailureInjection.h).
BOOL MoveFileW(std::u16string_view from, std::u16string_view to);

// Replaces `to` by `from` in one step (a crash leaves the old or the new file):
// the data of `from` is synced, then renamed over `to`. Fails, leaving `to`
// as it was, when either fails (disk operations "DiskSync", "DiskRename").
BOOL ReplaceFileAtomically(std::u16string_view from, std::u16string_view to);

// Removes a file (disk operation "DiskDelete").
BOOL DeleteFileW(std::u16string_view path);
DWORD GetFileAttributesW(std::u16string_view path);

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    std::u16string cFileName;
};

struct FindHandle;
using HANDLE_FIND = FindHandle*;
inline HANDLE_FIND const INVALID_HANDLE_VALUE = nullptr;

// Lists the directory entries matching the last component of `pattern`
// ("*" any run, "?" one character, without regard to letter case).
// Returns INVALID_HANDLE_VALUE (ERROR_FILE_NOT_FOUND) when none matches.
HANDLE_FIND FindFirstFileW(std::u16string_view pattern, WIN32_FIND_DATAW* found);
BOOL FindNextFileW(HANDLE_FIND handle, WIN32_FIND_DATAW* found);
BOOL FindClose(HANDLE_FIND handle);

namespace platform {

// How many entries FindFirstFileW and FindNextFileW would give for
// `pattern`, without reading each entry's size and times.
DWORD CountMatchingFiles(std::u16string_view pattern);

// The host path of the directory `phoneDir`, for a caller that opens many
// files in it and resolves its path once (OpenInHostDirectory,
// CountMatchingFilesIn). The directory is taken as it is named now: one
// removed or renamed later is not found again.
std::string HostDirectory(std::u16string_view phoneDir);
// _wfopen of the file `name` (one name, without separators) in the directory
// of host path `hostDir`, as HostDirectory gives it: the same matching of
// the name without regard to case, failure injection and errors.
std::FILE* OpenInHostDirectory(const std::string& hostDir, std::u16string_view name, std::u16string_view mode);
// _wfopen of the file at `hostPath`, a name looked up already (HostNameIn):
// the same failure injection and errors, without matching the name again.
std::FILE* OpenHostFile(const std::string& hostPath, std::u16string_view mode);
// The host path of the file `name` in the directory of host path `hostDir`,
// as OpenInHostDirectory would find it: an entry of another letter case
// when there is one, else `name` as given. `*exists` (if given) tells
// whether there is one; a directory that is followed already answers from
// memory, without a look at the disk.
std::string HostNameIn(const std::string& hostDir, std::u16string_view name, bool* exists = nullptr);
// Whether the file system of host path `hostDir` writes synchronously
// (mounted "sync"): each write waits for the disk there, and writers side by
// side wait for each other's.
bool WritesSynchronously(const std::string& hostDir);
// CountMatchingFiles of `namePattern` (the last component of a pattern) in
// the directory of host path `hostDir`.
DWORD CountMatchingFilesIn(const std::string& hostDir, std::u16string_view namePattern);

// The descriptor under a stream that _wfopen gave, for a caller that writes
// to it directly (with WriteAll); -1 when there is none.
int StreamDescriptor(std::FILE* stream);

// Cuts the file open on `fd` to `size` bytes; false when that failed
// (disk operation "DiskTruncate").
bool TruncateFile(int fd, std::uint64_t size);

}  // namespace platform

#pragma GCC visibility pop
