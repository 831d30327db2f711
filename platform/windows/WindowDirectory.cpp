/*
 * Keeps the windows of a device as pairs of files in the runtime directory, so that processes find
 * each other's windows through the file system. The caller takes a path from NewWindowSocketPath,
 * makes its socket listen there and only then calls PublishWindow, because ListPublishedWindows
 * goes by description files and does not look at the sockets. A listed window may therefore belong
 * to a dead process. The path counter and the random generators are the only state kept in memory.
 */
#include "platform/windows/WindowDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/base/Utf.h"
#include "platform/base/WriteAll.h"

namespace platform {
namespace {

constexpr std::string_view kPrefix = "w-";
constexpr std::string_view kDescriptionSuffix = ".i";

std::string DescriptionPath(const std::string& socketPath) {
    return socketPath + std::string(kDescriptionSuffix);
}

std::string Hex(unsigned long long value) {
    char text[20];
    std::snprintf(text, sizeof text, "%llx", value);
    return text;
}

// Appends to `data` and does not clear it, so the caller passes an empty string. After a read
// error `data` may hold part of the file, so the result must be checked.
bool ReadAll(const std::string& path, std::string& data) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ok;
}

}  // namespace

std::string NewWindowSocketPath(const std::filesystem::path& runtimeDir) {
    static std::atomic<unsigned> counter{0};
    // The random part keeps a reused process id from meeting the stale
    // socket of a dead process with the same id and counter.
    static thread_local std::mt19937 random{std::random_device{}()};
    // Process 500 with counter 0 gives "w-1f4-0-" and up to six random hex digits. The atomic
    // counter keeps names apart when threads of one process ask at once.
    std::string name = std::string(kPrefix) + Hex(static_cast<unsigned long long>(::getpid())) +
                       "-" + Hex(counter.fetch_add(1)) + "-" + Hex(random() & 0xFFFFFF);
    return (runtimeDir / name).string();
}

bool PublishWindow(const std::string& socketPath, std::u16string_view className,
                   std::u16string_view title) {
    // Class and title are separated by a zero byte, which UTF-8 text of a
    // window name does not hold.
    std::string data = ToUtf8(className);
    data += '\0';
    data += ToUtf8(title);
    // The suffix ".t" fails the test for ".i" in ListPublishedWindows, so a half-written
    // description is never listed.
    std::string temporary = socketPath + ".t";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = platform::WriteAll(fd, data.data(), data.size()) == data.size();
    // The close comes first in the expression, so the descriptor is closed even after a failed
    // write, and an error reported only on closing counts too.
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), DescriptionPath(socketPath).c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void UnpublishWindow(const std::string& socketPath) {
    ::unlink(DescriptionPath(socketPath).c_str());
    ::unlink(socketPath.c_str());
}

bool IsPublished(const std::string& socketPath) {
    return ::access(DescriptionPath(socketPath).c_str(), F_OK) == 0;
}

std::vector<PublishedWindow> ListPublishedWindows(const std::filesystem::path& runtimeDir) {
    std::vector<PublishedWindow> windows;
    DIR* directory = ::opendir(runtimeDir.c_str());
    if (directory == nullptr) return windows;
    while (dirent* entry = ::readdir(directory)) {
        std::string_view name = entry->d_name;
        // Sockets and temporary files fail the suffix test. The length test drops "w-.i", 4
        // characters, which has nothing between prefix and suffix.
        if (name.size() <= kPrefix.size() + kDescriptionSuffix.size() ||
            name.substr(0, kPrefix.size()) != kPrefix ||
            name.substr(name.size() - kDescriptionSuffix.size()) != kDescriptionSuffix) {
            continue;
        }
        std::string socketPath =
            (runtimeDir / name.substr(0, name.size() - kDescriptionSuffix.size())).string();
        std::string data;
        // A window can be unpublished between the directory read and this open; it is skipped and
        // the listing goes on.
        if (!ReadAll(DescriptionPath(socketPath), data)) continue;
        std::size_t separator = data.find('\0');
        if (separator == std::string::npos) continue;
        windows.push_back({std::move(socketPath), FromUtf8(std::string_view(data).substr(0, separator)),
                           FromUtf8(std::string_view(data).substr(separator + 1))});
    }
    ::closedir(directory);
    return windows;
}

}  // namespace platform
