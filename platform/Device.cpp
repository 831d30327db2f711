#include "platform/Device.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

std::filesystem::path RuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path base =
        runtime != nullptr && *runtime != '\0' ? std::filesystem::path(runtime) : "/tmp";
    std::filesystem::path dir =
        base / ("quillmoor-" + std::to_string(::getuid()) + "-" + ShortHash(DeviceRoot().string()));
    CreatePrivateDirectories(dir);
    return dir;
}

}  // namespace platform
