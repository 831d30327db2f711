/*
 * Finds the processes of a test device by scanning /proc and ends them, tells whether a process
 * sleeps, and runs a tool through a shell with its output caught in files. A process belongs to
 * the device when its executable's file name and its QUILLMOOR_DEVICE entry both match. Each look
 * scans /proc afresh and keeps nothing between calls, so the ending loop also sees processes
 * started since its last look.
 */
#include "testsupport/DeviceProcesses.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "testsupport/ChildProcess.h"

namespace quilltest {
namespace {

// A file that cannot be opened, such as that of a process that has just ended, reads as an empty
// string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The times the threads of `pid` gave up the processor, in all.
std::uint64_t VoluntarySwitches(pid_t pid) {
    std::uint64_t switches = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            constexpr std::string_view kField = "voluntary_ctxt_switches:";
            // The line nonvoluntary_ctxt_switches does not start with the field, so it is not
            // counted. stoull skips the tab before the number.
            if (line.starts_with(kField)) switches += std::stoull(line.substr(kField.size()));
        }
    }
    return switches;
}

}  // namespace

std::vector<pid_t> DeviceProcesses(const std::filesystem::path& device, const std::string& programName) {
    std::vector<pid_t> found;
    std::string marker = "QUILLMOOR_DEVICE=" + device.string();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::error_code ignored;
        auto exe = std::filesystem::read_symlink(entry.path() / "exe", ignored);
        // A link that cannot be read (a kernel thread, a process just gone) only passes that
        // process over.
        if (ignored || exe.filename() != programName) continue;
        std::string environment = ReadFile(entry.path() / "environ");
        std::stringstream entries(environment);
        std::string line;
        while (std::getline(entries, line, '\0')) {
            // Whole entries are compared, so device /tmp/a does not match a process of /tmp/ab.
            if (line == marker) found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

void EndDeviceProcesses(const std::filesystem::path& device, const std::string& programName, int graceSeconds) {
    WaitUntil([&] { return DeviceProcesses(device, programName).empty(); }, std::chrono::seconds(graceSeconds));
    // Looked for again after each round: one that a killed process started
    // just before (the messaging application's successor) is found by the
    // next look.
    WaitUntil([&] {
        std::vector<pid_t> running = DeviceProcesses(device, programName);
        for (pid_t pid : running) ::kill(pid, SIGKILL);
        return running.empty();
    });
}

ToolResult RunTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& scratch, const EnvironmentSettings& environment) {
    std::filesystem::path out = scratch / (program.filename().string() + ".out");
    std::filesystem::path err = scratch / (program.filename().string() + ".err");
    // The words reach env(1) as they are: nothing is quoted for the shell.
    std::string script = "exec env \"$@\" >\"$0.out\" 2>\"$0.err\"";
    // The word after the script becomes $0 and the rest "$@": with scratch /tmp/s and program
    // /bin/foo, $0 is /tmp/s/foo and the output lands in /tmp/s/foo.out, the path in `out`. env
    // needs the settings before the program.
    std::vector<std::string> all{"-c", script, (scratch / program.filename()).string()};
    all.insert(all.end(), environment.begin(), environment.end());
    all.push_back(program.string());
    all.insert(all.end(), arguments.begin(), arguments.end());
    ChildProcess tool("/bin/sh", all);
    ToolResult result;
    // Without an exit code in time the result is -1, and what the tool had written by then is
    // still read.
    result.exitCode = tool.WaitExit(std::chrono::seconds(60)).value_or(-1);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

bool StillFor(pid_t pid, std::chrono::milliseconds length) {
    std::uint64_t before = VoluntarySwitches(pid);
    std::this_thread::sleep_for(length);
    return VoluntarySwitches(pid) == before;
}

}  // namespace quilltest
