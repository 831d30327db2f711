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

struct KeptFiles {
    std::mutex mutex;
    std::map<std::string, NamedLock::KeptFile*, std::less<>> byName;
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

NamedLock::~NamedLock() {
    if (kept_ == nullptr) return;
    // A forked child's copy: the flock is its parent's to release.
    if (generation_ != forkGeneration.load(std::memory_order_relaxed)) return;
    ::flock(fd_, LOCK_UN);
    kept_->mutex.unlock();
}

}  // namespace platform
