#include "tools/messages/Succession.h"

#include <fcntl.h>
#include <spawn.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/FailureInjection.h"
#include "platform/device/ShellJournal.h"
#include "tools/messages/StartOptions.h"

extern char** environ;

namespace messages {
namespace {

// Whether the process has ended: gone, or a zombie that its parent has not
// reaped yet (which holds no window any more).
bool Ended(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // "PID (COMMAND) STATE ...": the command may hold spaces and parentheses.
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace

bool StartSuccessor() {
    if (platform::ShouldFail("posix_spawn")) {
        std::fputs("quilltmail: the restart cannot be started\n", stderr);
        return false;
    }
    // /proc/self/exe is resolved by the started process, a copy of this one:
    // the same program even when its file was replaced meanwhile. argv[0] is
    // the name it was started by.
    char self[4096] = {};
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string name = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "quilltmail";
    std::string after = std::string(kRestartAfterOption) + "=" + std::to_string(::getpid());
    char* argv[] = {name.data(), after.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // Detached as the shell starts programs: no terminal signal of this
    // program's session reaches it, and it holds no pipe of whoever started
    // this one (which would wait for its end, or, closed, kill it at its
    // first warning). Its errors go to the device's log of started programs.
    std::string log = platform::ShellJournalPath("programs.log").string();
    bool prepared =
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0 &&
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
        ::posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600) == 0;
    pid_t child = -1;
    int failed = prepared ? ::posix_spawn(&child, "/proc/self/exe", &actions, &attributes, argv, environ) : EINVAL;
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "quilltmail: the restart cannot be started: %s\n", std::strerror(failed));
        return false;
    }
    return true;
}

bool WaitForPredecessorEnd(pid_t predecessor, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Ended(predecessor)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        timespec pause{0, 5'000'000};
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

}  // namespace messages
