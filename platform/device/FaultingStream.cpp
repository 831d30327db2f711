/*
 * Builds a stdio stream from four callbacks over a plain descriptor, so that buffered data passes
 * through WriteAll when stdio flushes it. Opening turns the mode into open flags, opens the
 * descriptor and hands a heap-allocated Cookie to fopencookie. A mutex-guarded table maps each
 * open stream to its descriptor; closing the stream removes the entry and frees the cookie.
 */
#include "platform/device/FaultingStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/base/FailureInjection.h"
#include "platform/base/WriteAll.h"

namespace platform {
namespace {

struct Streams {
    std::mutex mutex;
    std::unordered_map<std::FILE*, int> descriptors;
};

Streams& Open() {
    static Streams* streams = new Streams;  // streams may close while the program ends
    return *streams;
}

struct Cookie {
    int fd = -1;
    std::FILE* stream = nullptr;
};

// A read interrupted by a signal is retried, so stdio does not see EINTR as a stream error.
ssize_t ReadCookie(void* cookie, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(static_cast<Cookie*>(cookie)->fd, buffer, size);
        if (got >= 0 || errno != EINTR) return got;
    }
}

// stdio takes 0 for an error of a cookie's write.
ssize_t WriteCookie(void* cookie, const char* buffer, std::size_t size) {
    return static_cast<ssize_t>(WriteAll(static_cast<Cookie*>(cookie)->fd, buffer, size));
}

int SeekCookie(void* cookie, off64_t* offset, int whence) {
    off_t at = ::lseek(static_cast<Cookie*>(cookie)->fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

// The table entry goes before the descriptor is closed, so a lookup cannot return a number the
// system may already have reused.
int CloseCookie(void* cookie) {
    auto* held = static_cast<Cookie*>(cookie);
    {
        Streams& streams = Open();
        std::lock_guard lock(streams.mutex);
        streams.descriptors.erase(held->stream);
    }
    int result = ::close(held->fd);
    delete held;
    return result;
}

// Letters such as 'b' are ignored: "ab+" gives O_RDWR | O_CREAT | O_APPEND, and an empty mode
// counts as "r".
int OpenFlags(const std::string& mode) {
    bool plus = mode.find('+') != std::string::npos;
    int flags = plus ? O_RDWR : 0;
    switch (mode.empty() ? 'r' : mode.front()) {
        case 'w': flags |= (plus ? 0 : O_WRONLY) | O_CREAT | O_TRUNC; break;
        case 'a': flags |= (plus ? 0 : O_WRONLY) | O_CREAT | O_APPEND; break;
        default: break;  // 'r': O_RDONLY is 0
    }
    if (mode.find('x') != std::string::npos) flags |= O_EXCL;
    if (mode.find('e') != std::string::npos) flags |= O_CLOEXEC;
    return flags;
}

}  // namespace

std::FILE* OpenFaultingStream(const std::string& hostName, const std::string& mode) {
    int flags = OpenFlags(mode);
    struct stat info;
    // Asked before open, because O_TRUNC would already have emptied the file; a missing or empty
    // file has nothing to lose and uses up no Truncate operation.
    if ((flags & O_TRUNC) != 0 && ::stat(hostName.c_str(), &info) == 0 && info.st_size > 0 &&
        ShouldFailDisk(DiskOperation::Truncate)) {
        errno = EIO;
        return nullptr;
    }
    auto* cookie = new Cookie;
    cookie->fd = ::open(hostName.c_str(), flags, 0666);
    if (cookie->fd < 0) {
        delete cookie;
        return nullptr;
    }
    cookie_io_functions_t functions{ReadCookie, WriteCookie, SeekCookie, CloseCookie};
    // The cookie streams of this C runtime take the open modes of fopen.
    std::FILE* stream = ::fopencookie(cookie, mode.c_str(), functions);
    // No stream exists to run CloseCookie, so the descriptor and cookie are released here.
    if (stream == nullptr) {
        ::close(cookie->fd);
        delete cookie;
        return nullptr;
    }
    // CloseCookie needs this pointer to find the table entry.
    cookie->stream = stream;
    Streams& streams = Open();
    std::lock_guard lock(streams.mutex);
    streams.descriptors[stream] = cookie->fd;
    return stream;
}

int FaultingStreamDescriptor(std::FILE* stream) {
    Streams& streams = Open();
    std::lock_guard lock(streams.mutex);
    auto found = streams.descriptors.find(stream);
    return found == streams.descriptors.end() ? -1 : found->second;
}

}  // namespace platform
