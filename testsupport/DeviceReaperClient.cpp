#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "testsupport/DeviceReaper.h"

namespace quilltest {
namespace {

// The write end of the watcher's pipe, or -1 when there is no watcher. It
// closes when this process ends, which is what the watcher waits for; it is
// not passed on to the programs this process starts (O_CLOEXEC), so that
// none of them keeps the watcher waiting.
int StartWatcher() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return -1;
    // Beside the program (the tests), or in the build's bin/ beside its
    // own folder (the benchmarks, which the build keeps apart).
    std::filesystem::path watcher = self.parent_path() / "quill_device_reaper";
    if (::access(watcher.c_str(), X_OK) != 0) watcher = self.parent_path().parent_path() / "bin" / "quill_device_reaper";
    if (::access(watcher.c_str(), X_OK) != 0) return -1;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    ::posix_spawnattr_init(&attributes);
    // A session of its own: a signal to the test's process group (an
    // interrupt, a time-out of the test runner) leaves the watcher to do its
    // work.
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string program = watcher.string();
    char* argv[] = {program.data(), nullptr};
    // An empty environment: the watcher names no device of its own.
    char* envp[] = {nullptr};
    pid_t pid = 0;
    int failed = ::posix_spawn(&pid, watcher.c_str(), &actions, &attributes, argv, envp);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(ends[0]);
    if (failed != 0) {
        ::close(ends[1]);
        return -1;
    }
    return ends[1];
}

}  // namespace

void WatchDevice(const std::filesystem::path& root) {
    static std::mutex mutex;
    static int watcher = -2;
    std::lock_guard lock(mutex);
    if (watcher == -2) watcher = StartWatcher();
    if (watcher < 0) return;
    std::string line = root.string() + '\n';
    (void)!::write(watcher, line.data(), line.size());
}

}  // namespace quilltest
