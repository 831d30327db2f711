#include "platform/base/WriteAll.h"

#include <unistd.h>

#include <cerrno>

#include "platform/base/FailureInjection.h"

namespace platform {
namespace {

// The unit that a disk writes whole.
constexpr std::size_t kBlock = 512;

std::size_t WriteEvery(int fd, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t written = ::write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    return done;
}

}  // namespace

std::size_t WriteAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    if (size > 0 && ShouldFailDisk(DiskOperation::Write)) {
        // A write that fails part way, as one does when the disk fills: the
        // whole blocks of its first half reach the file.
        std::size_t done = WriteEvery(fd, bytes, size / 2 / kBlock * kBlock);
        errno = EIO;
        return done;
    }
    return WriteEvery(fd, bytes, size);
}

}  // namespace platform
