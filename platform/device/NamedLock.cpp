#include "platform/device/NamedLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/base/BoundedMutex.h"
#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"

namespace platform {

// The lock file of one name, kept open across holds: the mailbox takes its
// lock for every posting, and opening and closing the file each time costs
// more than the flock itself. The mutex lets one thread of the process hold
// it at a time, since an flock does not exclude holders of the same open file.
struct NamedLock::KeptFile {
    BoundedMutex mutex;
    std::string path;
    int fd = -1;
};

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

// A family's lock file as this process holds it open.
struct Family {
    std::mutex mutex;
    // The file the family's name stands for now; nullptr until it is opened.
    NamedLock::FamilyFile* file = nullptr;
};

}  // namespace

// One open lock file of a family, with the members this process holds on it.
// A file whose name no longer stands for it (another device's, or removed
// while open) is retired, and stays open until its last member is given
// back: closing it would release every member held on it.
struct NamedLock::FamilyFile {
    Family* family = nullptr;
    std::string path;
    int fd = -1;
    std::uint64_t held = 0;  // bit n: this process holds member n here
    unsigned holders = 0;
    bool retired = false;
};

namespace {

struct KeptFiles {
    std::mutex mutex;
    std::map<std::string, NamedLock::KeptFile*, std::less<>> byName;
    std::map<std::string, Family*, std::less<>> families;
};

// Counts the forks this process came through. A forked child shares its
// parent's open lock files, and so its flocks, so it starts a table of its own
// (the old one is left as it is: its mutexes may be held by threads that are
// not in the child).
std::atomic<unsigned> forkGeneration{0};
KeptFiles* keptFiles = nullptr;

void StartOwnTable() {
    keptFiles = new KeptFiles();
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

KeptFiles& Table() {
    static const bool watchingForks = [] {
        keptFiles = new KeptFiles();
        ::pthread_atfork(nullptr, nullptr, StartOwnTable);
        return true;
    }();
    (void)watchingForks;
    return *keptFiles;
}

NamedLock::KeptFile& KeptFileFor(std::string_view name) {
    KeptFiles& table = Table();
    std::lock_guard lock(table.mutex);
    auto found = table.byName.find(name);
    if (found == table.byName.end()) {
        found = table.byName.emplace(std::string(name), new NamedLock::KeptFile()).first;
    }
    return *found->second;
}

Family& FamilyFor(std::string_view file) {
    KeptFiles& table = Table();
    std::lock_guard lock(table.mutex);
    auto found = table.families.find(file);
    if (found == table.families.end()) found = table.families.emplace(std::string(file), new Family()).first;
    return *found->second;
}

// Caller holds the family's mutex.
void Retire(Family& family, NamedLock::FamilyFile* file) {
    if (family.file == file) family.file = nullptr;
    file->retired = true;
    if (file->holders == 0) {
        ::close(file->fd);
        delete file;
    }
}

// The open file of `family` at `path`, opening it when the family has none
// open or had another device's. Caller holds the family's mutex.
NamedLock::FamilyFile* FamilyFileAt(Family& family, const std::string& path) {
    if (family.file != nullptr && family.file->path != path) Retire(family, family.file);
    if (family.file == nullptr) {
        // A link planted in its place is not followed.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        family.file = new NamedLock::FamilyFile{&family, path, fd};
    }
    return family.file;
}

// Whether the open file is still in its directory: a lock on a removed file
// excludes nobody who opens the path anew.
bool StillNamed(int fd) {
    struct stat status;
    return ::fstat(fd, &status) == 0 && status.st_nlink > 0;
}

// The lock request for byte `member` of a family's file.
struct flock MemberRange(short type, off_t start, off_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    range.l_pid = 0;  // open-file-description locks ask it to be 0
    return range;
}

std::uint64_t MembersBelow(unsigned count) {
    return count >= NamedLock::kFamilyMembers ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The members in [begin, end) that other open files of the family hold:
// a look returns one lock in the range, and the parts beside it are looked
// at again. False when a look fails.
bool AddOthersHeld(int fd, unsigned begin, unsigned end, std::uint64_t* held) {
    std::pair<unsigned, unsigned> pending[NamedLock::kFamilyMembers + 1];
    std::size_t count = 0;
    pending[count++] = {begin, end};
    while (count > 0) {
        auto [from, to] = pending[--count];
        if (from >= to) continue;
        struct flock range = MemberRange(F_WRLCK, from, to - from);
        if (::fcntl(fd, F_OFD_GETLK, &range) != 0) return false;
        if (range.l_type == F_UNLCK) continue;
        auto start = static_cast<unsigned>(std::max<off_t>(range.l_start, from));
        auto stop = range.l_len == 0 ? to : static_cast<unsigned>(std::min<off_t>(range.l_start + range.l_len, to));
        if (start >= stop) return false;  // no answer inside the range asked about
        *held |= MembersBelow(stop) & ~MembersBelow(start);
        // Each look marks at least one member, so the parts never outnumber them.
        pending[count++] = {from, start};
        pending[count++] = {stop, to};
    }
    return true;
}

// Takes the flock on `fd` before `deadline`. An flock has no time-out of its
// own, so a lock that another program holds is tried again after a pause
// that grows from a few microseconds (holders keep most locks for less) to a
// few milliseconds.
bool FlockBefore(int fd, std::chrono::steady_clock::time_point deadline) {
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(4000));
    }
}

// Takes the flock on the kept file of `path`, opening it first if it is not
// open, is of another device, or was removed while it was kept open (an flock
// on a removed file excludes nobody who opens the path anew).
bool LockFile(NamedLock::KeptFile& kept, const std::string& path,
              std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (kept.fd >= 0 && kept.path != path) {
            ::close(kept.fd);
            kept.fd = -1;
        }
        if (kept.fd < 0) {
            // A link planted in its place is not followed.
            kept.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (kept.fd < 0) return false;
            kept.path = path;
        }
        if (!FlockBefore(kept.fd, deadline)) return false;
        struct stat status;
        if (::fstat(kept.fd, &status) == 0 && status.st_nlink > 0) return true;
        ::close(kept.fd);
        kept.fd = -1;
    }
}

}  // namespace

NamedLock::NamedLock(std::string_view name, std::chrono::milliseconds patience) {
    // Both names are asked (and counted) whatever the first answers; the
    // lock's own name is built only while failures are armed.
    bool fail = ShouldFail("NamedLock");
    if (FailuresArmed() && ShouldFail("NamedLock:" + std::string(name))) fail = true;
    if (fail) return;
    auto deadline = std::chrono::steady_clock::now() + patience;
    std::string file = LockFileName(name);
    std::filesystem::path runtime = RuntimeDir();
    if (runtime.empty()) return;
    std::string path = (runtime / file).string();
    KeptFile& kept = KeptFileFor(file);
    if (!kept.mutex.try_lock_until(deadline)) return;
    if (!LockFile(kept, path, deadline)) {
        kept.mutex.unlock();
        return;
    }
    fd_ = kept.fd;
    kept_ = &kept;
    generation_ = forkGeneration.load(std::memory_order_relaxed);
}

NamedLock::NamedLock(std::string_view family, unsigned member, std::chrono::milliseconds patience) {
    bool fail = ShouldFail("NamedLock");
    if (FailuresArmed() && ShouldFail("NamedLock:" + std::string(family))) fail = true;
    if (fail || member >= kFamilyMembers) return;
    auto deadline = std::chrono::steady_clock::now() + patience;
    std::string file = LockFileName(family);
    std::filesystem::path runtime = RuntimeDir();
    if (runtime.empty()) return;
    std::string path = (runtime / file).string();
    Family& kin = FamilyFor(file);
    const std::uint64_t bit = std::uint64_t{1} << member;
    // As FlockBefore: a member held elsewhere is tried again after a pause
    // that grows from a few microseconds to a few milliseconds.
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        {
            std::lock_guard guard(kin.mutex);
            FamilyFile* open = FamilyFileAt(kin, path);
            if (open == nullptr) return;
            if ((open->held & bit) == 0) {
                struct flock range = MemberRange(F_WRLCK, member, 1);
                if (::fcntl(open->fd, F_OFD_SETLK, &range) == 0) {
                    if (StillNamed(open->fd)) {
                        open->held |= bit;
                        ++open->holders;
                        fd_ = open->fd;
                        family_ = open;
                        member_ = member;
                        generation_ = forkGeneration.load(std::memory_order_relaxed);
                        return;
                    }
                    range.l_type = F_UNLCK;
                    ::fcntl(open->fd, F_OFD_SETLK, &range);
                    Retire(kin, open);
                    continue;
                }
                if (errno != EAGAIN && errno != EACCES && errno != EINTR) return;
            }
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(4000));
    }
}

std::uint64_t NamedLock::HeldMembers(std::string_view family, unsigned count) {
    count = std::min(count, kFamilyMembers);
    const std::uint64_t all = MembersBelow(count);
    if (ShouldFail("NamedLock::HeldMembers")) return all;
    std::string file = LockFileName(family);
    std::filesystem::path runtime = RuntimeDir();
    if (runtime.empty()) return all;
    std::string path = (runtime / file).string();
    Family& kin = FamilyFor(file);
    std::lock_guard guard(kin.mutex);
    FamilyFile* open = FamilyFileAt(kin, path);
    if (open != nullptr && !StillNamed(open->fd)) {
        Retire(kin, open);
        open = FamilyFileAt(kin, path);
    }
    if (open == nullptr) return all;
    std::uint64_t held = open->held & all;
    if (!AddOthersHeld(open->fd, 0, count, &held)) return all;
    return held;
}

NamedLock::~NamedLock() {
    if (kept_ == nullptr && family_ == nullptr) return;
    // A forked child's copy: the lock is its parent's to release.
    if (generation_ != forkGeneration.load(std::memory_order_relaxed)) return;
    if (family_ != nullptr) {
        Family& kin = *family_->family;
        std::lock_guard guard(kin.mutex);
        struct flock range = MemberRange(F_UNLCK, member_, 1);
        ::fcntl(family_->fd, F_OFD_SETLK, &range);
        family_->held &= ~(std::uint64_t{1} << member_);
        --family_->holders;
        if (family_->retired && family_->holders == 0) {
            ::close(family_->fd);
            delete family_;
        }
        return;
    }
    ::flock(fd_, LOCK_UN);
    kept_->mutex.unlock();
}

}  // namespace platform
