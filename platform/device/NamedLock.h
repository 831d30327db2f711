// A lock between the programs of a device, held by a scope: two programs that
// take the lock of the same name never hold it at the same time.
//
//   platform::NamedLock lock("mailbox");
//   if (!lock.Held()) { ...report the failure... }
//
// It is an flock on the file "lock-NAME" in the device's runtime directory, so
// a program that dies releases its locks. Locks of one name also exclude each
// other within one process (the process keeps one open file per name, taken
// by one thread at a time). Not reentrant: a thread that takes a lock it
// already holds waits out its patience and fails.
//
// Every wait is bounded: a lock that is not free within the patience given
// (10 seconds unless said otherwise, far longer than any holder of the
// system keeps a lock) is not taken, and the caller reports the failure. A child forked while a lock is held inherits
// the holder object, and destroying that copy leaves the parent's lock alone.
#pragma once

#include <chrono>
#include <string_view>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

class NamedLock {
public:
    static constexpr std::chrono::milliseconds kPatience{10000};

    // Waits until the lock `name` is held, at most `patience`. `name` is a
    // short word of letters, digits, "-" and "_"; other characters are
    // replaced. On failure (the wait ran out, the lock file cannot be opened,
    // or failure injection name "NamedLock" for any lock, "NamedLock:" and
    // the name, as "NamedLock:mailbox", for this one) the lock is not held.
    // The second lets a test fail the lock it means however many other
    // locks a call takes before it.
    explicit NamedLock(std::string_view name, std::chrono::milliseconds patience = kPatience);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    bool Held() const { return fd_ >= 0; }

    struct KeptFile;

private:
    int fd_ = -1;
    KeptFile* kept_ = nullptr;
    unsigned generation_ = 0;
};

}  // namespace platform

#pragma GCC visibility pop
