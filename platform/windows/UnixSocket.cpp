/*
 * Wraps Unix socket calls so that callers deal in whole records and owned descriptors. ListenAt
 * and ConnectTo build the address through MakeAddress and hold the new socket in a UniqueFd, so an
 * early return closes it. The record functions retry when a signal interrupts them and succeed
 * only if the byte count equals the size asked for, which turns a hang-up, an error and a record
 * of the wrong size into the same false.
 */
#include "platform/windows/UnixSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/BusyPoll.h"

namespace platform {
namespace {

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    if (!FitsSocketAddress(path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The extra byte is the terminating zero, for which FitsSocketAddress leaves room.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Release empties `other` before Reset closes the old descriptor and stores the new one, so
    // two objects do not own the same descriptor.
    if (this != &other) Reset(other.Release());
    return *this;
}

int UniqueFd::Release() { return std::exchange(fd_, -1); }

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

bool PeerHasUid(int socket, uid_t uid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return length == sizeof credentials && credentials.uid == uid;
}

pid_t PeerProcess(int socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return -1;
    return length == sizeof credentials ? credentials.pid : -1;
}

bool FitsSocketAddress(const std::string& path) {
    // Strictly less, to keep a byte for the terminator: with Linux's 108-byte sun_path the longest
    // path is 107 bytes.
    return path.size() < sizeof(sockaddr_un::sun_path);
}

UniqueFd ListenAt(const std::string& path) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) return UniqueFd();
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.Valid()) return UniqueFd();
    // If something already exists at the path, bind fails and that file is left alone; only a file
    // made by this call is unlinked below.
    if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return UniqueFd();
    }
    // The runtime directory is private already; the socket file is made
    // owner-only as well before anything listens on it.
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(socket.Get(), 128) != 0) {
        // unlink may overwrite errno, and the caller should see why chmod or listen failed.
        int saved = errno;
        ::unlink(path.c_str());
        errno = saved;
        return UniqueFd();
    }
    return socket;
}

ConnectResult ConnectTo(const std::string& path, UniqueFd& connection) {
    sockaddr_un address;
    if (!MakeAddress(path, address)) return ConnectResult::Failed;
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket.Valid()) return ConnectResult::Failed;
    int result;
    do {
        result = ::connect(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (errno == ECONNREFUSED) return ConnectResult::Refused;
        if (errno == ENOENT) return ConnectResult::Missing;
        return ConnectResult::Failed;
    }
    if (!PeerHasUid(socket.Get(), ::getuid())) return ConnectResult::Failed;
    // `connection` is assigned only after the user check, so on any other result it keeps what it
    // held.
    connection = std::move(socket);
    return ConnectResult::Connected;
}

bool SendRecord(int socket, const void* data, std::size_t size) {
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
        sent = ::send(socket, data, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(size);
}

bool ReceiveRecord(int socket, void* data, std::size_t size) {
    ssize_t received;
    do {
        // MSG_TRUNC makes a record of another size visible by its true length.
        received = ::recv(socket, data, size, MSG_TRUNC);
    } while (received < 0 && errno == EINTR);
    return received == static_cast<ssize_t>(size);
}

bool ReceiveAnswer(int socket, void* data, std::size_t size) {
    ssize_t received = -1;
    bool arrived = BusyPoll([&] {
        received = ::recv(socket, data, size, MSG_TRUNC | MSG_DONTWAIT);
        // Polling stops for a record, for a hang-up (0) and for a lasting error; only EAGAIN and
        // EINTR mean trying again.
        return received >= 0 || (errno != EAGAIN && errno != EINTR);
    });
    if (!arrived) return ReceiveRecord(socket, data, size);
    return received == static_cast<ssize_t>(size);
}

bool ConnectionIsOpen(int socket) {
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // poll reports hang-ups and errors even when not asked for, so 0 means that nothing at all is
    // pending. A failed poll gives -1 and counts as not open.
    return ready == 0;
}

}  // namespace platform
