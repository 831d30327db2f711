// Unix-domain sockets for the window service: owned descriptors, listening
// and connecting by path, and the check that the peer runs as our own user.
//
// All sockets are SOCK_SEQPACKET (each send arrives as one whole record) and
// close-on-exec, so started programs inherit none of them.
#pragma once

#include <sys/types.h>

#include <string>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// An owned file descriptor; closed when destroyed or reset. Move-only.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release();
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

// Whether the process at the other end of the connected Unix socket `socket`
// runs as `uid` (SO_PEERCRED). False when the credentials cannot be read.
bool PeerHasUid(int socket, uid_t uid);

// The process at the other end of the connected Unix socket `socket` (for a
// connection to a listening socket: the process that listens). -1 when the
// credentials cannot be read.
pid_t PeerProcess(int socket);

// Whether `path` fits into a Unix-domain socket address.
bool FitsSocketAddress(const std::string& path);

// A non-blocking listening socket bound to `path`, readable by its owner only.
// Invalid on failure (errno tells why).
UniqueFd ListenAt(const std::string& path);

enum class ConnectResult {
    Connected,
    Refused,  // the socket file exists but nothing listens: its process is gone
    Missing,  // no socket file at `path`
    Failed,   // any other failure, including a peer of another user
};

// Connects a blocking socket to `path` and checks that the listener runs as
// our own user. `connection` holds the socket when the result is Connected.
ConnectResult ConnectTo(const std::string& path, UniqueFd& connection);

// Sends one record; false when the peer is gone. Never raises SIGPIPE.
bool SendRecord(int socket, const void* data, std::size_t size);

// Receives one record of exactly `size` bytes, waiting for it; false when the
// peer is gone or the record has another size.
bool ReceiveRecord(int socket, void* data, std::size_t size);

// ReceiveRecord for an answer that is expected soon: polls for it for a
// short while (BusyPoll) before it waits.
bool ReceiveAnswer(int socket, void* data, std::size_t size);

// Whether a connection that expects no data is still open (no hang-up, error
// or unexpected data pending). Does not block.
bool ConnectionIsOpen(int socket);

}  // namespace platform

#pragma GCC visibility pop
