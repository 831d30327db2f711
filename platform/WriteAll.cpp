/*
 * Repeats write until the whole buffer is out or a call fails, and returns the bytes written, so a
 * result below size means failure.
 */
#include "platform/WriteAll.h"

#include <unistd.h>

#include <cerrno>

#include "platform/FailureInjection.h"

namespace platform {

std::size_t WriteAll(int fd, const void* data, std::size_t size) {
    if (size > 0 && ShouldFailDisk(DiskOperation::Write)) {
        errno = EIO;
        return 0;
    }
    const char* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t written = ::write(fd, bytes + done, size - done);
        // An interrupted call wrote nothing, so the same range is tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    return done;
}

}  // namespace platform
