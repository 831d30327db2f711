#include "platform/NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Device.h"
#include "platform/FailureInjection.h"

namespace platform {
namespace {

// Keeps the file name within the runtime directory whatever the name holds.
std::string LockFileName(std::string_view name) {
    std::string file = "lock-";
    for (char c : name.substr(0, 64)) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
        file += plain ? c : '_';
    }
    return file;
}

}  // namespace

NamedLock::NamedLock(std::string_view name) {
    if (ShouldFail("NamedLock")) return;
    std::string path = (RuntimeDir() / LockFileName(name)).string();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
}

NamedLock::~NamedLock() {
    // Closing the only descriptor of the open file releases the flock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
