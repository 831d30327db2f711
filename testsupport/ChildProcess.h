// Processes that a test starts, ended when the test ends, and polling with a
// deadline instead of fixed sleeps.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace quilltest {

// Calls `condition` every `interval` (a few milliseconds unless told) until
// it holds or `timeout` passed. Returns whether it held. A condition that
// costs much (a directory of thousands of files, a store query) is better
// asked less often, so that it leaves the processor to the programs it
// waits for.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10),
                      std::chrono::milliseconds interval = std::chrono::milliseconds(2)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

// A started program. The destructor kills it (SIGKILL) and reaps it unless it
// has already been waited for, so no test leaves a process behind.
class ChildProcess {
public:
    // `environment` ("NAME=value" entries) is added to the test's own for
    // this program alone, so the test's environment is never changed for it.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = {}) {
        std::vector<std::string> all{program.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> settings = environment;
        std::vector<char*> envp;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string_view name(*entry, std::string_view(*entry).find('='));
            bool replaced = false;
            for (const std::string& setting : settings) replaced = replaced || setting.starts_with(std::string(name) + "=");
            if (!replaced) envp.push_back(*entry);
        }
        for (std::string& setting : settings) envp.push_back(setting.data());
        envp.push_back(nullptr);
        int error = ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
        if (error != 0) throw std::runtime_error("posix_spawn failed for " + program.string());
    }
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // The exit code once the program ended within `timeout`; nothing when it
    // is still running (or was ended by a signal: then -signal).
    std::optional<int> WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        if (reaped_) return status_;
        std::optional<int> result;
        WaitUntil(
            [&] {
                int status = 0;
                pid_t got = ::waitpid(pid_, &status, WNOHANG);
                if (got != pid_) return false;
                reaped_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                result = status_;
                return true;
            },
            timeout);
        return result;
    }

    void Kill() {
        if (reaped_ || pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = -SIGKILL;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace quilltest
