#include "store/NamedFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "foundation/log.h"
#include "platform/Device.h"
#include "platform/Utf.h"

namespace {

// One held lock of this program: the lock file, kept open while any thread
// holds it, and how often the owning thread has taken it.
struct HeldLock {
    std::recursive_mutex threads;
    int fd = -1;
    int depth = 0;
};

std::mutex tableMutex;

HeldLock& LockOf(const std::string& key) {
    static std::map<std::string, std::unique_ptr<HeldLock>> table;
    std::lock_guard guard(tableMutex);
    std::unique_ptr<HeldLock>& held = table[key];
    if (!held) held = std::make_unique<HeldLock>();
    return *held;
}

}  // namespace

NamedFileLock::NamedFileLock(std::u16string_view name, std::u16string_view place)
    : key_(platform::ToUtf8(platform::FoldCase(name))) {
    HeldLock& held = LockOf(key_);
    held.threads.lock();
    if (held.depth++ > 0) return;
    std::string file = (platform::RuntimeDir() / ("lock-" + key_)).string();
    held.fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    int result = held.fd < 0 ? -1 : ::flock(held.fd, LOCK_EX);
    while (result != 0 && held.fd >= 0 && errno == EINTR) result = ::flock(held.fd, LOCK_EX);
    if (result != 0) {
        if (held.fd >= 0) ::close(held.fd);
        held.fd = -1;
        held.depth = 0;
        held.threads.unlock();
        FatalError(u"LockFile failed.", place);
    }
}

NamedFileLock::~NamedFileLock() {
    HeldLock& held = LockOf(key_);
    if (--held.depth == 0) {
        ::close(held.fd);  // closing the last descriptor releases the flock
        held.fd = -1;
    }
    held.threads.unlock();
}
