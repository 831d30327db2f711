#include "platform/shell/Shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/device/ShellJournal.h"

extern char** environ;

namespace {

// Waits for the started program in the background, so that it leaves no
// zombie when it ends while the starter still runs.
void ReapWhenDone(pid_t child) {
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// The log that started programs write their error output to, opened for
// appending (so programs started at once share it); -1 when it cannot be
// opened, and the program's errors then go nowhere rather than not starting it.
int OpenProgramLog() {
    std::filesystem::path path = platform::ShellJournalPath("programs.log");
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// The variable of the started program's environment that carries its show state.
constexpr char kShowStateVariable[] = "QUILLMOOR_SHOW_STATE";

// This program's environment with the show state for the started program
// in place of any that this program inherited itself.
std::vector<std::string> StartedEnvironment(int showState) {
    std::vector<std::string> variables;
    const std::string prefix = std::string(kShowStateVariable) + "=";
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).starts_with(prefix)) continue;
        variables.emplace_back(*variable);
    }
    variables.push_back(prefix + std::to_string(showState));
    return variables;
}

}  // namespace

int StartupShowState() {
    static std::once_flag taken;
    static int showState = SW_SHOW;
    std::call_once(taken, [] {
        if (const char* value = std::getenv(kShowStateVariable)) {
            showState = std::atoi(value);
            ::unsetenv(kShowStateVariable);
        }
    });
    return showState;
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
    if (platform::ShouldFail("ShellExecuteEx")) return FALSE;
    if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFO) || info->lpFile == nullptr ||
        *info->lpFile == u'\0') {
        return FALSE;
    }
    std::string program = platform::HostPath(info->lpFile).string();

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) return FALSE;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return FALSE;
    }
    // A session of its own: the terminal's signals to the starter do not
    // reach the started program, which may well outlive it. Nor does it keep
    // the starter's output open: a pipe reading the starter (`quillctl start
    // | tail`, `$(quillctl start)`) would wait for the program's end. Its
    // error output, where fatal errors are reported, goes to the device's log.
    int log = OpenProgramLog();
    bool prepared =
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0 &&
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
        (log >= 0 ? ::posix_spawn_file_actions_adddup2(&actions, log, 2)
                  : ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0)) == 0;
    pid_t child = -1;
    char* argv[] = {program.data(), nullptr};
    std::vector<std::string> variables = StartedEnvironment(info->nShow);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // posix_spawn reports a program that cannot be executed as an error.
    bool started = prepared &&
                   ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, envp.data()) == 0;
    if (log >= 0) ::close(log);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (!started) return FALSE;
    ReapWhenDone(child);
    return TRUE;
}
