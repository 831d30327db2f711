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
//
// A family of locks (the members 0 to 63 of one name) shares one lock file:
// member n is the byte at offset n, held by an open-file-description lock
// (fcntl F_OFD_SETLK). A family of many locks then costs one open file and
// one call per lock taken, and which members are held is one question
// (HeldMembers) instead of a try of each; a program that dies releases its
// members with its open file, as it does its other locks. The members of a
// family exclude each other as locks of one name do, within the process too,
// and are independent of each other and of the lock of the family's name.
#pragma once

#include <chrono>
#include <cstdint>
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
    // Waits until member `member` (below kFamilyMembers) of the family
    // `family` is held, at most `patience`; the lock file is "lock-FAMILY".
    // Fails as the lock of a name does (failure injection names "NamedLock"
    // and "NamedLock:FAMILY"), and at once for a member beyond the family.
    NamedLock(std::string_view family, unsigned member, std::chrono::milliseconds patience = kPatience);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    bool Held() const { return fd_ >= 0; }

    static constexpr unsigned kFamilyMembers = 64;

    // The members of `family` below `count` (at most kFamilyMembers) that a
    // holder holds now, this process included: bit n for member n. It looks
    // at the lock file once for every run of members held by one other
    // holder, and takes nothing. Every bit below `count` is set when the
    // lock file cannot be opened (or failure injection name
    // "NamedLock::HeldMembers"): a member that cannot be looked at counts as
    // one that is not free.
    static std::uint64_t HeldMembers(std::string_view family, unsigned count);

    struct KeptFile;
    struct FamilyFile;

private:
    int fd_ = -1;
    KeptFile* kept_ = nullptr;
    FamilyFile* family_ = nullptr;
    unsigned member_ = 0;
    unsigned generation_ = 0;
};

}  // namespace platform

#pragma GCC visibility pop
