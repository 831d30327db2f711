#include "platform/device/DirectoryNameIndex.h"

#include <dirent.h>
#include <limits.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/base/Utf.h"
#include "platform/base/Wildcard.h"

namespace platform {
namespace {

// Directories indexed at once; past this the oldest watches are given up.
constexpr std::size_t kMostDirectories = 256;

// The process's id, kept: each question asks whether the index is this
// process's own (an index inherited through fork is not), and asking the
// kernel cost a system call twice per question. A child made by fork
// learns its own id before it runs on.
std::atomic<pid_t> processId{0};

pid_t ProcessId() {
    pid_t id = processId.load(std::memory_order_relaxed);
    if (id != 0) return id;
    static const bool watched = [] {
        ::pthread_atfork(nullptr, nullptr, [] { processId.store(::getpid(), std::memory_order_relaxed); });
        return true;
    }();
    (void)watched;
    id = ::getpid();
    processId.store(id, std::memory_order_relaxed);
    return id;
}

struct DirectoryIndex {
    int watch = -1;
    // Folded name -> the names on disk with that folded form.
    std::unordered_multimap<std::u16string, std::string> names;
    // Folded pattern -> how many names match it, for the patterns counted.
    std::unordered_map<std::u16string, std::size_t> counts;

    // A name may be reported that is listed already: one made between the
    // watch and the first reading, or the target of a rename over a file.
    void Added(const std::u16string& folded, const std::string& name) {
        auto range = names.equal_range(folded);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == name) return;
        }
        names.emplace(folded, name);
        for (auto& [pattern, count] : counts) count += WildcardMatch(pattern, folded) ? 1 : 0;
    }
    void Removed(const std::u16string& folded, const std::string& name) {
        auto range = names.equal_range(folded);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second != name) continue;
            names.erase(it);
            for (auto& [pattern, count] : counts) count -= WildcardMatch(pattern, folded) ? 1 : 0;
            return;
        }
    }
    std::size_t CountMatching(const std::u16string& pattern) const {
        std::size_t count = 0;
        for (const auto& [folded, name] : names) count += WildcardMatch(pattern, folded) ? 1 : 0;
        return count;
    }
};

class NameIndex {
public:
    std::optional<std::string> Find(const std::filesystem::path& dir, const std::u16string& folded) {
        std::lock_guard lock(mutex_);
        LeaveInherited();
        DrainEvents();
        DirectoryIndex* index = IndexOf(dir);
        if (index == nullptr) return ScanFor(dir, folded);
        auto found = index->names.find(folded);
        if (found == index->names.end()) return std::nullopt;
        return found->second;
    }

    bool FindIndexed(const std::string& dir, const std::string& name, const std::u16string& folded,
                     std::optional<std::string>* found) {
        std::lock_guard lock(mutex_);
        // A directory not indexed is not indexed by draining either, and the
        // caller then looks on the disk: no read of the events for it.
        // An index inherited through fork is followed by the parent alone.
        if (!byPath_.contains(dir) || inotify_ < 0 || owner_ != ProcessId()) return false;
        DrainEvents();
        auto kept = byPath_.find(dir);
        if (kept == byPath_.end()) return false;
        auto range = kept->second.names.equal_range(folded);
        found->reset();
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == name) {
                *found = name;
                break;
            }
            if (!*found) *found = it->second;
        }
        return true;
    }

    std::optional<std::size_t> Count(const std::filesystem::path& dir, const std::u16string& pattern) {
        std::lock_guard lock(mutex_);
        LeaveInherited();
        DrainEvents();
        DirectoryIndex* index = IndexOf(dir);
        if (index == nullptr) {
            DirectoryIndex scanned;
            if (!ReadDirectory(dir, scanned)) return std::nullopt;
            return scanned.CountMatching(pattern);
        }
        auto [kept, added] = index->counts.try_emplace(pattern, 0);
        if (added) kept->second = index->CountMatching(pattern);
        return kept->second;
    }

private:
    DirectoryIndex* IndexOf(const std::filesystem::path& dir) {
        std::string key = dir.string();
        if (auto found = byPath_.find(key); found != byPath_.end()) return &found->second;
        if (EnsureInotify() < 0) return nullptr;
        if (byPath_.size() >= kMostDirectories) ForgetAll();
        // Watch before reading, so no entry made meanwhile is missed.
        int watch = ::inotify_add_watch(inotify_, key.c_str(),
                                        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                            IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (watch < 0) return nullptr;
        DirectoryIndex index;
        index.watch = watch;
        if (!ReadDirectory(dir, index)) {
            ::inotify_rm_watch(inotify_, watch);
            return nullptr;
        }
        byWatch_[watch] = key;
        return &(byPath_[key] = std::move(index));
    }

    static bool ReadDirectory(const std::filesystem::path& dir, DirectoryIndex& index) {
        DIR* listing = ::opendir(dir.c_str());
        if (listing == nullptr) return false;
        while (dirent* entry = ::readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") index.names.emplace(FoldCase(FromUtf8(name)), name);
        }
        ::closedir(listing);
        return true;
    }

    static std::optional<std::string> ScanFor(const std::filesystem::path& dir, const std::u16string& folded) {
        DirectoryIndex index;
        if (!ReadDirectory(dir, index)) return std::nullopt;
        auto found = index.names.find(folded);
        if (found == index.names.end()) return std::nullopt;
        return found->second;
    }

    // An index inherited through fork is the parent's, and its events go
    // to the parent: a child that asks starts an index of its own, instead
    // of answering from one that no longer follows the directories.
    void LeaveInherited() {
        if (inotify_ < 0 || owner_ == ProcessId()) return;
        ::close(inotify_);
        inotify_ = -1;
        byPath_.clear();
        byWatch_.clear();
    }

    int EnsureInotify() {
        if (inotify_ >= 0 && owner_ == ProcessId()) return inotify_;
        // An inotify descriptor inherited through fork reports to the parent too.
        byPath_.clear();
        byWatch_.clear();
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        owner_ = ProcessId();
        return inotify_;
    }

    void ForgetAll() {
        for (auto& [watch, path] : byWatch_) ::inotify_rm_watch(inotify_, watch);
        byPath_.clear();
        byWatch_.clear();
    }

    void Forget(int watch) {
        auto found = byWatch_.find(watch);
        if (found == byWatch_.end()) return;
        byPath_.erase(found->second);
        byWatch_.erase(found);
    }

    void DrainEvents() {
        if (inotify_ < 0 || owner_ != ProcessId()) return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            ssize_t size = ::read(inotify_, buffer, sizeof buffer);
            if (size <= 0) return;
            for (char* at = buffer; at < buffer + size;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                Apply(*event);
                at += sizeof(inotify_event) + event->len;
            }
            // A read gives every event queued while they fit: one that left
            // room emptied the queue, and no second read is needed to learn it.
            if (static_cast<std::size_t>(size) + sizeof(inotify_event) + NAME_MAX + 16 <= sizeof buffer) return;
        }
    }

    void Apply(const inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            ForgetAll();
            return;
        }
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            Forget(event.wd);
            return;
        }
        auto path = byWatch_.find(event.wd);
        if (path == byWatch_.end() || event.len == 0) return;
        DirectoryIndex& index = byPath_[path->second];
        std::string name = event.name;
        std::u16string folded = FoldCase(FromUtf8(name));
        if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            index.Added(folded, name);
        } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
            index.Removed(folded, name);
        }
    }

    std::mutex mutex_;
    int inotify_ = -1;
    pid_t owner_ = 0;
    std::unordered_map<std::string, DirectoryIndex> byPath_;
    std::unordered_map<int, std::string> byWatch_;
};

NameIndex& Index() {
    static NameIndex* index = new NameIndex();
    return *index;
}

}  // namespace

std::optional<std::size_t> CountEntriesMatching(const std::filesystem::path& dir,
                                                const std::u16string& foldedPattern) {
    return Index().Count(dir, foldedPattern);
}

bool FindIndexedEntry(const std::string& dir, const std::string& name, const std::u16string& foldedName,
                      std::optional<std::string>* found) {
    return Index().FindIndexed(dir, name, foldedName, found);
}

std::optional<std::string> FindEntryIgnoringCase(const std::filesystem::path& dir, const std::u16string& foldedName) {
    return Index().Find(dir, foldedName);
}

}  // namespace platform
