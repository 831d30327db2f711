/*
 * A table shared by the whole program maps each case-folded name to one HeldLock. A scope takes
 * its thread mutex first, and only the outermost scope takes the platform lock. Destruction goes
 * in reverse, so another thread gets in only after the platform lock is gone.
 */
#include "store/ReentrantLockOrFatal.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "foundation/FatalError.h"
#include "platform/base/BoundedMutex.h"
#include "platform/device/NamedLock.h"
#include "platform/base/Utf.h"

namespace {

// One lock of this program: the platform lock, held while any scope of the
// owning thread holds it, and how many scopes that are.
struct HeldLock {
    platform::RecursiveBoundedMutex threads;
    std::optional<platform::NamedLock> lock;
    int depth = 0;
};

HeldLock& LockOf(const std::string& key) {
    static std::mutex tableMutex;
    static std::map<std::string, std::unique_ptr<HeldLock>> table;
    std::lock_guard guard(tableMutex);
    // Entries are never erased, so the reference stays valid after tableMutex is released.
    std::unique_ptr<HeldLock>& held = table[key];
    if (!held) held = std::make_unique<HeldLock>();
    return *held;
}

}  // namespace

ReentrantLockOrFatal::ReentrantLockOrFatal(std::u16string_view name, std::u16string_view place)
    : key_(platform::ToUtf8(platform::FoldCase(name))) {
    HeldLock& held = LockOf(key_);
    if (!held.threads.try_lock_for(platform::NamedLock::kPatience)) FatalError(u"NamedLock failed.", place);
    // Guarded by `threads`: a second nested scope finds 1, leaves 2 and returns.
    if (held.depth++ > 0) return;
    held.lock.emplace(key_);
    // Undone by hand, because a constructor that throws never reaches its destructor.
    if (!held.lock->Held()) {
        held.lock.reset();
        held.depth = 0;
        held.threads.unlock();
        FatalError(u"NamedLock failed.", place);
    }
}

ReentrantLockOrFatal::~ReentrantLockOrFatal() {
    HeldLock& held = LockOf(key_);
    if (--held.depth == 0) held.lock.reset();
    held.threads.unlock();
}
