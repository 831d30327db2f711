/*
 * Runs a helper program to its end under a deadline and turns whatever went wrong into one line of
 * text. The child's stdout and stderr share one temporary file, which is read back only after a
 * run that ended with a nonzero code or by a signal. The child is polled rather than waited for,
 * so that the deadline can be enforced. A separate look through PATH lets a caller find out
 * beforehand whether the program is there at all.
 */
#include "tools/modem/ProgramRun.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace modem {
namespace {

// The last line that a program wrote into `output`.
std::string LastLine(std::FILE* output) {
    // The temporary file could not be made: the program still runs, but its output is not captured
    // and there is no line to quote.
    if (output == nullptr) return "";
    // The child wrote through a duplicate of this descriptor, which shares its file offset, so
    // reading would otherwise start at the end of the output.
    std::rewind(output);
    std::string line;
    std::string last;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
        line += buffer;
        // A line longer than the buffer comes in pieces of up to 511 characters; they are joined
        // until the newline arrives.
        if (line.back() != '\n') continue;
        line.pop_back();
        if (!line.empty()) last = line;
        line.clear();
    }
    // Text after the last newline counts as the last line; blank lines never replace an earlier
    // one.
    return line.empty() ? last : line;
}

}  // namespace

bool ProgramFound(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    // For "/usr/bin:/bin", `at` is 0, then 9, then 14, which is past the size of 13 and ends the
    // loop.
    while (at <= directories.size()) {
        std::size_t end = directories.find(':', at);
        if (end == std::string::npos) end = directories.size();
        std::string directory = directories.substr(at, end - at);
        if (!directory.empty() && access((directory + "/" + program).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

bool RunProgram(const std::vector<std::string>& command, int timeoutSeconds, std::string* error) {
    // argv needs writable, null-terminated strings; this copy must outlive the spawn because argv
    // only points into it.
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The child must not inherit our blocked stop signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    // Its chatter is kept aside and told only when it fails.
    std::FILE* output = std::tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, fileno(output), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fileno(output), STDERR_FILENO);
    }
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    struct Closer {
        std::FILE* file;
        ~Closer() {
            if (file != nullptr) std::fclose(file);
        }
    } closer{output};
    // posix_spawnp returns the error number itself, so the reason comes from its result and not
    // from errno.
    if (spawned != 0) {
        *error = command[0] + " cannot be started: " + std::strerror(spawned);
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) {
            *error = command[0] + " was lost";
            return false;
        }
        // Checked only after waitpid found the child still running, so a program that has already
        // ended is judged by its status even when the deadline has passed.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child, which would otherwise stay behind as a zombie.
            waitpid(pid, &status, 0);
            *error = command[0] + " did not end within " + std::to_string(timeoutSeconds) + " s";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    *error = command[0] + (WIFEXITED(status) ? " ended with " + std::to_string(WEXITSTATUS(status))
                                             : " was ended by signal " + std::to_string(WTERMSIG(status)));
    std::string said = LastLine(output);
    if (!said.empty()) *error += " (" + said + ")";
    return false;
}

}  // namespace modem
