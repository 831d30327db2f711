#include "platform/device/Device.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::filesystem::path DefaultDeviceRoot() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
        return std::filesystem::path(data) / "quillmoor" / "device";
    }
    const char* home = std::getenv("HOME");
    std::filesystem::path base = home != nullptr && *home != '\0' ? home : "/tmp";
    return base / ".local" / "share" / "quillmoor" / "device";
}

// 64-bit FNV-1a: a stable short name for a device root.
std::string ShortHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) out += digits[(hash >> (i * 4)) & 15];
    return out;
}

}  // namespace

bool CreatePrivateDirectories(const std::filesystem::path& dir) {
    std::error_code error;
    if (std::filesystem::is_directory(dir, error)) return true;
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (!CreatePrivateDirectories(dir.parent_path())) return false;
    }
    if (::mkdir(dir.c_str(), 0700) == 0) return true;
    return errno == EEXIST && std::filesystem::is_directory(dir, error);
}

std::filesystem::path DeviceRootPath() {
    const char* configured = std::getenv("QUILLMOOR_DEVICE");
    std::filesystem::path root =
        configured != nullptr && *configured != '\0' ? std::filesystem::path(configured) : DefaultDeviceRoot();
    root = std::filesystem::absolute(root).lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
    return root;
}

bool DeviceExists() {
    std::error_code error;
    return std::filesystem::is_regular_file(DeviceRootPath() / "registry.db", error);
}

std::filesystem::path DeviceRoot() {
    // Every registry, store and file call asks for the root: answer from the
    // last result while the environment still names the same device.
    static std::mutex mutex;
    static std::string lastSetting;
    static std::filesystem::path lastRoot;
    const char* configured = std::getenv("QUILLMOOR_DEVICE");
    std::string setting = configured != nullptr ? configured : std::string();
    std::lock_guard lock(mutex);
    if (!lastRoot.empty() && setting == lastSetting) {
        return lastRoot;
    }
    std::filesystem::path root = DeviceRootPath();
    CreatePrivateDirectories(root);
    lastSetting = setting;
    lastRoot = root;
    return root;
}

namespace {

// Why `dir` is not a runtime directory of this user's own; "" when it is.
std::string RuntimeDirFault(const std::filesystem::path& dir) {
    struct stat status;
    if (::lstat(dir.c_str(), &status) != 0) return "it cannot be made";
    if (S_ISLNK(status.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(status.st_mode)) return "it is not a directory";
    if (status.st_uid != ::geteuid()) return "it belongs to user " + std::to_string(status.st_uid);
    if ((status.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return std::string("other users may use it (mode ") + mode + ")";
    }
    return "";
}

}  // namespace

namespace {

constexpr char kPresenceFile[] = ".presence";

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Forgets RuntimeDir's last answer (defined with it below).
void ForgetRuntimeDir();

// The runtime directories this process holds a share of, each with the
// descriptor of its presence file. Never destroyed: it is left at exit by
// LeaveRuntimeDirs, after which nothing may reach a freed object.
class RuntimePresence {
public:
    // Holds a share of `dir` unless this process holds one already.
    void Hold(const std::filesystem::path& dir) {
        std::lock_guard lock(mutex_);
        if (held_.count(dir.string()) != 0) return;
        if (!registered_) registered_ = std::atexit(&LeaveRuntimeDirs) == 0;
        int fd = TakeShare(dir);
        if (fd >= 0) held_[dir.string()] = fd;
    }

    // Gives up every share; a directory no other process holds is removed.
    void LeaveAll() {
        ForgetRuntimeDir();
        std::lock_guard lock(mutex_);
        for (const auto& [dir, fd] : held_) Leave(dir, fd);
        held_.clear();
    }

    static RuntimePresence& Instance() {
        static RuntimePresence* presence = new RuntimePresence();
        return *presence;
    }

private:
    static void LeaveRuntimeDirs() { Instance().LeaveAll(); }

    // A shared lock on the presence file that is still the one the
    // directory names: a program that removed the directory meanwhile made
    // the file it waited on a dead one, and the directory is made again.
    static int TakeShare(const std::filesystem::path& dir) {
        std::filesystem::path file = dir / kPresenceFile;
        for (int attempt = 0; attempt < 100; ++attempt) {
            int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno != ENOENT || !CreatePrivateDirectories(dir)) return -1;
                continue;
            }
            struct stat held, named;
            if (::flock(fd, LOCK_SH) == 0 && ::fstat(fd, &held) == 0 && ::lstat(file.c_str(), &named) == 0 &&
                SameFile(held, named)) {
                return fd;
            }
            ::close(fd);
        }
        return -1;
    }

    // Removes `dir` when no other process holds a share of it. Programs that
    // come meanwhile wait for the shared lock and then find the file gone.
    static void Leave(const std::string& dir, int fd) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
                if (entry.path().filename() != kPresenceFile) std::filesystem::remove_all(entry.path(), error);
            }
            ::unlink((std::filesystem::path(dir) / kPresenceFile).c_str());
            ::rmdir(dir.c_str());
        }
        ::close(fd);
    }

    std::mutex mutex_;
    std::map<std::string, int> held_;
    bool registered_ = false;
};

}  // namespace

namespace {

// The file in the device root that names the runtime directory made in place
// of a refused one. The device root is this user's own, so no other user can
// write it, and the directory it names is checked like any other before use.
constexpr char kPlaceFile[] = "runtime-place";

// Longest runtime directory path: a window socket's name (at most 26
// characters) after it, with "/" and the terminator, must fit the 108 bytes
// of a Unix-domain address.
constexpr std::size_t kLongestRuntimeDir = 80;

std::filesystem::path PredictablePath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base =
        runtime != nullptr && *runtime != '\0' ? std::filesystem::path(runtime) : "/tmp";
    return base / ("quillmoor-" + std::to_string(::getuid()) + "-" + ShortHash(DeviceRoot().string()));
}

std::filesystem::path PlaceFile() { return DeviceRoot() / kPlaceFile; }

// The directory named in the open place file `fd`; empty when it names none.
std::filesystem::path ReadPlace(int fd) {
    char text[kLongestRuntimeDir + 1];
    ssize_t got = ::pread(fd, text, sizeof text, 0);
    if (got <= 0 || static_cast<std::size_t>(got) > kLongestRuntimeDir || text[0] != '/') return {};
    return std::string(text, static_cast<std::size_t>(got));
}

// The directory the place file names, when there is one and it exists.
std::filesystem::path NamedPlace() {
    struct stat status;
    std::filesystem::path file = PlaceFile();
    // Most devices never needed a place of their own: one look decides.
    if (::lstat(file.c_str(), &status) != 0) return {};
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    std::filesystem::path named = ReadPlace(fd);
    ::close(fd);
    if (named.empty() || ::lstat(named.c_str(), &status) != 0) return {};
    return named;
}

// A runtime directory in place of the refused `predictable` one: made beside
// it under a name no other user can foresee (and so make first), and named in
// the place file. The file's lock makes all programs of the device that come
// here at once agree on one directory. Empty when none can be made.
std::filesystem::path MakePlace(const std::filesystem::path& predictable) {
    std::filesystem::path file = PlaceFile();
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    std::filesystem::path place;
    if (::flock(fd, LOCK_EX) == 0) {
        std::filesystem::path named = ReadPlace(fd);
        if (!named.empty() && RuntimeDirFault(named).empty()) {
            place = named;
        } else {
            std::string pattern = predictable.string() + "-XXXXXX";
            if (pattern.size() <= kLongestRuntimeDir && ::mkdtemp(pattern.data()) != nullptr) {
                bool recorded = ::ftruncate(fd, 0) == 0 &&
                                ::pwrite(fd, pattern.data(), pattern.size(), 0) ==
                                    static_cast<ssize_t>(pattern.size());
                if (recorded) {
                    place = pattern;
                } else {
                    ::rmdir(pattern.c_str());
                }
            }
        }
    }
    ::close(fd);
    return place;
}

void ReportRefusal(const std::filesystem::path& dir, const std::string& fault, const std::filesystem::path& place) {
    static std::mutex reportMutex;
    static std::string reported;
    std::lock_guard lock(reportMutex);
    if (reported == dir.string()) return;
    reported = dir.string();
    if (place.empty()) {
        std::fprintf(stderr, "quillmoor: refusing the runtime directory %s: %s\n", dir.c_str(), fault.c_str());
    } else {
        std::fprintf(stderr, "quillmoor: refusing the runtime directory %s: %s; using %s instead\n", dir.c_str(),
                     fault.c_str(), place.c_str());
    }
}

}  // namespace

std::filesystem::path RuntimeDirPath() {
    std::filesystem::path named = NamedPlace();
    return named.empty() ? PredictablePath() : named;
}

namespace {

// What one lstat tells of a file, or that it is missing.
struct FileLook {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    off_t size = 0;
    struct timespec changed {};

    static FileLook Of(const std::filesystem::path& file) {
        FileLook look;
        struct stat status;
        if (::lstat(file.c_str(), &status) != 0) return look;
        look.exists = true;
        look.device = status.st_dev;
        look.inode = status.st_ino;
        look.mode = status.st_mode;
        look.owner = status.st_uid;
        look.size = status.st_size;
        look.changed = status.st_ctim;
        return look;
    }

    // The same file, owner and mode (a directory's times change with every
    // file made in it).
    bool SameFile(const FileLook& other) const {
        return exists == other.exists && device == other.device && inode == other.inode && mode == other.mode &&
               owner == other.owner;
    }
    // The same file with the same content as far as its size and change time tell.
    bool Unchanged(const FileLook& other) const {
        return SameFile(other) && size == other.size && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
};

// RuntimeDir's last answer. Each lock and window asks for the directory
// (the mailbox takes a lock for every slot it looks at), and the full look
// costs four system calls and the building of three paths. The answer holds
// while the environment names the same device and runtime base, the place
// file looks as it did (missing, or the same file unchanged) and the
// directory is the same file with the same owner and mode: two lstats tell.
// Leaving the directories at exit forgets it.
struct KnownRuntimeDir {
    std::mutex mutex;
    std::string device;
    std::string runtimeBase;
    FileLook placeFile;
    FileLook dirLook;
    std::filesystem::path dir;
};

KnownRuntimeDir& Known() {
    static KnownRuntimeDir* known = new KnownRuntimeDir();
    return *known;
}

void ForgetRuntimeDir() {
    KnownRuntimeDir& known = Known();
    std::lock_guard lock(known.mutex);
    known.dir.clear();
}

std::filesystem::path LookUpRuntimeDir();

}  // namespace

std::filesystem::path RuntimeDir() {
    std::string device = DeviceRoot().native();
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    std::string runtimeBase = base != nullptr ? base : "";
    std::filesystem::path placeFile = std::filesystem::path(device) / kPlaceFile;
    KnownRuntimeDir& known = Known();
    {
        std::lock_guard lock(known.mutex);
        if (!known.dir.empty() && known.device == device && known.runtimeBase == runtimeBase &&
            FileLook::Of(placeFile).Unchanged(known.placeFile) && FileLook::Of(known.dir).SameFile(known.dirLook)) {
            return known.dir;
        }
    }
    FileLook placeBefore = FileLook::Of(placeFile);
    std::filesystem::path dir = LookUpRuntimeDir();
    std::lock_guard lock(known.mutex);
    // Kept only when the place file did not change during the look, so that
    // a place another program made meanwhile is found at the next call.
    if (!dir.empty() && FileLook::Of(placeFile).Unchanged(placeBefore)) {
        known.device = std::move(device);
        known.runtimeBase = std::move(runtimeBase);
        known.placeFile = placeBefore;
        known.dirLook = FileLook::Of(dir);
        known.dir = dir;
    } else {
        known.dir.clear();
    }
    return dir;
}

namespace {

std::filesystem::path LookUpRuntimeDir() {
    // A place made because the predictable directory was refused stays the
    // device's while it exists, even if that directory becomes usable
    // meanwhile: all programs of the device must meet in one directory.
    if (std::filesystem::path named = NamedPlace(); !named.empty() && RuntimeDirFault(named).empty()) {
        RuntimePresence::Instance().Hold(named);
        return named;
    }
    std::filesystem::path dir = PredictablePath();
    // Its name can be foreseen, and another user of the machine may have made
    // it first: it is used only when it is this user's own and closed to others.
    std::string fault = RuntimeDirFault(dir);
    if (!fault.empty()) {
        struct stat status;
        if (::lstat(dir.c_str(), &status) != 0) CreatePrivateDirectories(dir);
        fault = RuntimeDirFault(dir);
    }
    if (fault.empty()) {
        RuntimePresence::Instance().Hold(dir);
        return dir;
    }
    // The refusal costs nothing but the name: the device moves to a place
    // that user cannot make first.
    std::filesystem::path place = MakePlace(dir);
    if (!place.empty() && !RuntimeDirFault(place).empty()) place.clear();
    ReportRefusal(dir, fault, place);
    if (!place.empty()) RuntimePresence::Instance().Hold(place);
    return place;
}

}  // namespace

bool MakeOwnerOnlyFile(const std::filesystem::path& file) {
    // An existing file is never opened here: it may be a database that this
    // process holds open already (the rule client's platform beside its
    // host's), and closing any descriptor of a file drops every POSIX lock
    // the process holds on it, SQLite's among them.
    struct stat status;
    if (::lstat(file.c_str(), &status) != 0) {
        if (errno != ENOENT) return false;
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            bool ok = ::fchmod(fd, 0600) == 0;
            ::close(fd);
            return ok;
        }
        // Another program made it meanwhile: it is looked at as any other.
        if (errno != EEXIST || ::lstat(file.c_str(), &status) != 0) return false;
    }
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return false;
    return (status.st_mode & 077) == 0 || ::chmod(file.c_str(), status.st_mode & 0700) == 0;
}

}  // namespace platform
