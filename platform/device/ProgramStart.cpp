#include "platform/device/ProgramStart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/device/ShellJournal.h"

extern char** environ;

namespace platform {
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
    std::filesystem::path path = ShellJournalPath("programs.log");
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

std::vector<char*> ArgumentVector(std::string& program, std::vector<std::string>& arguments) {
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

// posix_spawn, or posix_spawnp for a bare program name.
int Spawn(pid_t* child, const std::string& program, const posix_spawn_file_actions_t* actions,
          const posix_spawnattr_t* attributes, char* const argv[], char* const envp[] = environ) {
    bool bare = program.find('/') == std::string::npos;
    return bare ? ::posix_spawnp(child, program.c_str(), actions, attributes, argv, envp)
                : ::posix_spawn(child, program.c_str(), actions, attributes, argv, envp);
}

}  // namespace

bool StartDetachedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>* environment) {
    std::string file = program.string();
    std::vector<std::string> variables = environment != nullptr ? *environment : std::vector<std::string>{};
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> owned = arguments;
    std::vector<char*> argv = ArgumentVector(file, owned);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) return false;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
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
    // posix_spawn reports a program that cannot be executed as an error.
    bool started = prepared && Spawn(&child, file, &actions, &attributes, argv.data(),
                                     environment != nullptr ? envp.data() : environ) == 0;
    if (log >= 0) ::close(log);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (!started) return false;
    ReapWhenDone(child);
    return true;
}

bool RunProgramForOutput(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         int timeoutMs, std::string* output) {
    output->clear();
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    std::string file = program.string();
    std::vector<std::string> owned = arguments;
    std::vector<char*> argv = ArgumentVector(file, owned);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        return false;
    }
    bool prepared = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1) == 0 &&
                    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
    pid_t child = -1;
    bool started = prepared && Spawn(&child, file, &actions, nullptr, argv.data()) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (!started) {
        ::close(pipeEnds[0]);
        return false;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool inTime = true;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            inTime = false;
            break;
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            inTime = ready == 0 ? false : inTime;
            break;
        }
        char buffer[4096];
        ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    if (!inTime) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return inTime && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> SplitParameters(std::string_view parameters) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        char c = parameters[i];
        if (c == '\\' && i + 1 < parameters.size() && parameters[i + 1] == '"') {
            current += '"';
            inArgument = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

}  // namespace platform
