#include "platform/Device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
    std::filesystem::path root = !setting.empty() ? std::filesystem::path(setting) : DefaultDeviceRoot();
    root = std::filesystem::absolute(root).lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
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

std::filesystem::path RuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base =
        runtime != nullptr && *runtime != '\0' ? std::filesystem::path(runtime) : "/tmp";
    std::filesystem::path dir =
        base / ("quillmoor-" + std::to_string(::getuid()) + "-" + ShortHash(DeviceRoot().string()));
    // Its name can be foreseen, and another user of the machine may have made
    // it first: it is used only when it is this user's own and closed to others.
    std::string fault = RuntimeDirFault(dir);
    if (!fault.empty()) {
        struct stat status;
        if (::lstat(dir.c_str(), &status) != 0) CreatePrivateDirectories(dir);
        fault = RuntimeDirFault(dir);
    }
    if (fault.empty()) return dir;
    static std::mutex reportMutex;
    static std::string reported;
    std::lock_guard lock(reportMutex);
    if (reported != dir.string()) {
        reported = dir.string();
        std::fprintf(stderr, "quillmoor: refusing the runtime directory %s: %s\n", dir.c_str(), fault.c_str());
    }
    return {};
}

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
