#include "platform/device/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "platform/device/Device.h"
#include "platform/device/DirectoryNameIndex.h"
#include "platform/base/FailureInjection.h"
#include "platform/device/FaultingStream.h"
#include "platform/base/FileTime.h"
#include "platform/base/Utf.h"
#include "platform/base/Wildcard.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        default: return ERROR_GEN_FAILURE;
    }
}

BOOL Fail(DWORD error) {
    lastError = error;
    return FALSE;
}

std::vector<std::u16string> PhoneComponents(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::u16string current;
    auto close = [&] {
        if (current.empty() || current == u".") {
        } else if (current == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(current);
        }
        current.clear();
    };
    for (char16_t c : path) {
        if (c == u'\\' || c == u'/') {
            close();
        } else {
            current += c;
        }
    }
    close();
    return parts;
}

// Host paths are put together as plain strings: std::filesystem::path splits
// a path into its components on every construction and append, which cost
// more than the look-ups themselves.
std::string Joined(const std::string& dir, const std::string& name) { return dir + '/' + name; }

bool ExistsAsWritten(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// The name of the entry of `dir` that equals `name` without regard to case,
// or `name` itself when there is none.
std::string MatchEntry(const std::string& dir, const std::u16string& name) {
    std::string utf8 = platform::ToUtf8(name);
    std::u16string folded = platform::FoldCase(name);
    // A directory the index follows already answers from memory: a name that
    // is not there yet costs no look-up on the disk, which a program creating
    // many files in one big directory would pay for each of them.
    std::optional<std::string> indexed;
    if (platform::FindIndexedEntry(dir, utf8, folded, &indexed)) return indexed.value_or(utf8);
    if (ExistsAsWritten(Joined(dir, utf8))) return utf8;
    return platform::FindEntryIgnoringCase(dir, folded).value_or(utf8);
}

// The host path of `parts` under `root` when all names but the last exist as
// written, as most paths are: each of them is then its own match, and one
// look-up answers for all.
std::optional<std::string> ResolveLiterally(const std::string& root, const std::vector<std::u16string>& parts) {
    if (parts.empty()) return std::nullopt;
    std::string literal = root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) literal = Joined(literal, platform::ToUtf8(parts[i]));
    if (!ExistsAsWritten(literal)) return std::nullopt;
    return Joined(literal, MatchEntry(literal, parts.back()));
}

// The host path of `parts` under `root`, each name matched without regard to
// case.
std::string ResolveComponents(const std::string& root, const std::vector<std::u16string>& parts) {
    if (parts.empty()) return root;
    if (std::optional<std::string> literal = ResolveLiterally(root, parts)) return *literal;
    // Some folder is spelt otherwise than on disk, usually one near the end:
    // the folders before the deepest one found as written are their own
    // matches, and only the names after it are looked up one by one.
    std::size_t written = parts.size() - 1;
    std::string host = root;
    while (written > 0) {
        --written;
        host = root;
        for (std::size_t i = 0; i < written; ++i) host = Joined(host, platform::ToUtf8(parts[i]));
        if (ExistsAsWritten(host)) break;
    }
    for (std::size_t i = written; i < parts.size(); ++i) host = Joined(host, MatchEntry(host, parts[i]));
    return host;
}

// The host path of the phone path made of `parts`. A path found as written
// shows that the device's file system is there; only the others need it made
// first, so most paths cost one look-up less.
std::string ResolveOnDevice(const std::vector<std::u16string>& parts) {
    if (std::optional<std::string> literal = ResolveLiterally(platform::DeviceRoot().native() + "/fs", parts)) {
        return *literal;
    }
    return ResolveComponents(platform::FileSystemRoot().native(), parts);
}

std::string HostMode(std::u16string_view mode) {
    std::string host;
    for (char16_t c : mode) {
        if (c == u',') break;  // ", ccs=..." encodings: data files are UTF-8 throughout
        if (c == u't') continue;
        host += static_cast<char>(c);
    }
    return host;
}

void FillFindData(const std::filesystem::path& file, const std::u16string& name, WIN32_FIND_DATAW* found) {
    struct statx info {};
    *found = WIN32_FIND_DATAW{};
    found->cFileName = name;
    if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return;
    found->dwFileAttributes = S_ISDIR(info.stx_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    found->nFileSizeHigh = static_cast<DWORD>(info.stx_size >> 32);
    found->nFileSizeLow = static_cast<DWORD>(info.stx_size);
    auto toFileTime = [](const statx_timestamp& stamp) {
        return platform::UnixToFileTime(stamp.tv_sec, stamp.tv_nsec);
    };
    found->ftLastWriteTime = toFileTime(info.stx_mtime);
    found->ftLastAccessTime = toFileTime(info.stx_atime);
    // Where the file system keeps no birth time, the last change stands in for it.
    found->ftCreationTime = (info.stx_mask & STATX_BTIME) ? toFileTime(info.stx_btime) : found->ftLastWriteTime;
}

}  // namespace

struct FindHandle {
    std::vector<std::pair<std::filesystem::path, std::u16string>> entries;
    std::size_t next = 0;
};

namespace platform {

std::filesystem::path FileSystemRoot() {
    std::filesystem::path root = DeviceRoot() / "fs";
    CreatePrivateDirectories(root);
    return root;
}

std::filesystem::path HostPath(std::u16string_view phonePath) { return HostName(phonePath); }

bool HostFileSize(const std::string& hostName, std::uint64_t* size) {
    struct stat status;
    if (::stat(hostName.c_str(), &status) != 0) return false;
    *size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

namespace {

void FillStatus(const struct stat& info, HostFileStatus* status) {
    status->device = static_cast<std::uint64_t>(info.st_dev);
    status->inode = static_cast<std::uint64_t>(info.st_ino);
    status->size = static_cast<std::uint64_t>(info.st_size);
}

}  // namespace

bool StatHostFile(const std::string& hostName, HostFileStatus* status) {
    struct stat info;
    if (::stat(hostName.c_str(), &info) != 0) return false;
    FillStatus(info, status);
    return true;
}

bool StatOpenFile(int fd, HostFileStatus* status) {
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) return false;
    FillStatus(info, status);
    return true;
}

std::string HostName(std::u16string_view phonePath) { return ResolveOnDevice(PhoneComponents(phonePath)); }

}  // namespace platform

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

namespace {

// _wfopen of a phone path that `hostName` resolves, called for when it is opened.
template <typename HostName>
std::FILE* OpenResolved(HostName hostName, std::u16string_view mode) {
    if (platform::ShouldFail("_wfopen")) {
        lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // The streams of a test that fails disk operations write through the
    // failure injection; every other program's are the C runtime's own.
    std::FILE* file = platform::FailuresArmed() ? platform::OpenFaultingStream(hostName(), HostMode(mode))
                                                : std::fopen(hostName().c_str(), HostMode(mode).c_str());
    if (file == nullptr) lastError = ErrorFromErrno(errno);
    return file;
}

}  // namespace

std::FILE* _wfopen(std::u16string_view path, std::u16string_view mode) {
    return OpenResolved([path] { return platform::HostName(path); }, mode);
}

namespace platform {

std::string HostDirectory(std::u16string_view phoneDir) { return HostName(phoneDir); }

std::FILE* OpenInHostDirectory(const std::string& hostDir, std::u16string_view name, std::u16string_view mode) {
    return OpenResolved([&] { return Joined(hostDir, MatchEntry(hostDir, std::u16string(name))); }, mode);
}

std::FILE* OpenHostFile(const std::string& hostPath, std::u16string_view mode) {
    return OpenResolved([&] { return hostPath; }, mode);
}

std::string HostNameIn(const std::string& hostDir, std::u16string_view name, bool* exists) {
    std::string utf8 = ToUtf8(name);
    std::u16string folded = FoldCase(name);
    std::optional<std::string> found;
    if (!FindIndexedEntry(hostDir, utf8, folded, &found)) {
        found = ExistsAsWritten(Joined(hostDir, utf8)) ? std::optional(utf8)
                                                        : FindEntryIgnoringCase(hostDir, folded);
    }
    if (exists != nullptr) *exists = found.has_value();
    return Joined(hostDir, found.value_or(utf8));
}

bool WritesSynchronously(const std::string& hostDir) {
    struct statvfs info;
    return ::statvfs(hostDir.c_str(), &info) == 0 && (info.f_flag & ST_SYNCHRONOUS) != 0;
}

DWORD CountMatchingFilesIn(const std::string& hostDir, std::u16string_view namePattern) {
    if (ShouldFail("FindFirstFileW")) return 0;
    return static_cast<DWORD>(CountEntriesMatching(hostDir, FoldCase(namePattern)).value_or(0));
}

}  // namespace platform

BOOL CreateDirectoryW(std::u16string_view path, const void* /*securityAttributes*/) {
    if (platform::ShouldFail("CreateDirectoryW")) return Fail(ERROR_ACCESS_DENIED);
    if (PhoneComponents(path).empty()) return Fail(ERROR_ALREADY_EXISTS);
    if (::mkdir(platform::HostName(path).c_str(), 0700) != 0) {
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    }
    return TRUE;
}

BOOL MoveFileW(std::u16string_view from, std::u16string_view to) {
    if (platform::ShouldFail("MoveFileW")) return Fail(ERROR_ACCESS_DENIED);
    std::string target = platform::HostName(to);
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0) return Fail(ERROR_ALREADY_EXISTS);
    if (platform::ShouldFailDisk(platform::DiskOperation::Rename)) return Fail(ERROR_GEN_FAILURE);
    if (::rename(platform::HostName(from).c_str(), target.c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL ReplaceFileAtomically(std::u16string_view from, std::u16string_view to) {
    if (platform::ShouldFail("ReplaceFileAtomically")) return Fail(ERROR_ACCESS_DENIED);
    std::string source = platform::HostName(from);
    int fd = ::open(source.c_str(), O_RDONLY);
    if (fd < 0) return Fail(ErrorFromErrno(errno));
    // The data and the size must be on disk before the new name points at
    // them; the times and other metadata of the temporary need not be. A
    // file whose data did not reach the disk must not replace the old one.
    bool synced = !platform::ShouldFailDisk(platform::DiskOperation::Sync) && ::fdatasync(fd) == 0;
    ::close(fd);
    if (!synced) return Fail(ERROR_GEN_FAILURE);
    if (platform::ShouldFailDisk(platform::DiskOperation::Rename)) return Fail(ERROR_GEN_FAILURE);
    if (::rename(source.c_str(), platform::HostName(to).c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL DeleteFileW(std::u16string_view path) {
    if (platform::ShouldFail("DeleteFileW")) return Fail(ERROR_ACCESS_DENIED);
    if (platform::ShouldFailDisk(platform::DiskOperation::Delete)) return Fail(ERROR_GEN_FAILURE);
    if (::unlink(platform::HostName(path).c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

DWORD GetFileAttributesW(std::u16string_view path) {
    struct stat info;
    if (::stat(platform::HostName(path).c_str(), &info) != 0) {
        lastError = ErrorFromErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

HANDLE_FIND FindFirstFileW(std::u16string_view pattern, WIN32_FIND_DATAW* found) {
    if (platform::ShouldFail("FindFirstFileW")) {
        lastError = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::u16string> parts = PhoneComponents(pattern);
    if (parts.empty() || found == nullptr) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    std::u16string namePattern = platform::FoldCase(parts.back());
    parts.pop_back();
    std::filesystem::path dir = ResolveOnDevice(parts);
    auto handle = std::make_unique<FindHandle>();
    if (DIR* listing = ::opendir(dir.c_str())) {
        while (dirent* entry = ::readdir(listing)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::u16string wide = platform::FromUtf8(name);
            if (platform::WildcardMatch(namePattern, platform::FoldCase(wide))) {
                handle->entries.emplace_back(dir / name, wide);
            }
        }
        ::closedir(listing);
    }
    if (handle->entries.empty()) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    FindNextFileW(handle.get(), found);
    return handle.release();
}

BOOL FindNextFileW(HANDLE_FIND handle, WIN32_FIND_DATAW* found) {
    if (handle == nullptr || found == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (handle->next >= handle->entries.size()) return Fail(ERROR_NO_MORE_FILES);
    const auto& [path, name] = handle->entries[handle->next++];
    FillFindData(path, name, found);
    return TRUE;
}

BOOL FindClose(HANDLE_FIND handle) {
    delete handle;
    return handle != nullptr ? TRUE : FALSE;
}

namespace platform {

DWORD CountMatchingFiles(std::u16string_view pattern) {
    if (ShouldFail("FindFirstFileW")) return 0;
    std::vector<std::u16string> parts = PhoneComponents(pattern);
    if (parts.empty()) return 0;
    std::u16string namePattern = FoldCase(parts.back());
    parts.pop_back();
    std::filesystem::path dir = ResolveOnDevice(parts);
    auto count = CountEntriesMatching(dir, namePattern);
    return static_cast<DWORD>(count.value_or(0));
}

int StreamDescriptor(std::FILE* stream) {
    int fd = ::fileno(stream);
    return fd >= 0 ? fd : FaultingStreamDescriptor(stream);
}

bool TruncateFile(int fd, std::uint64_t size) {
    if (ShouldFailDisk(DiskOperation::Truncate)) return false;
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

}  // namespace platform
