// Processes of a test device that the test did not start itself (an engine
// started through EnginePath, a tool started by the shell), found by their
// program and their device, and tools run to completion with their output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quilltest {

// The running processes of host program `programName` (such as "quillrun")
// whose environment names `device` as QUILLMOOR_DEVICE.
std::vector<pid_t> DeviceProcesses(const std::filesystem::path& device, const std::string& programName);

// Kills them after waiting up to `graceSeconds` for them to end by themselves,
// and keeps killing until none is left (or 10 seconds have passed), so that
// one started by a process as it was killed is ended too.
void EndDeviceProcesses(const std::filesystem::path& device, const std::string& programName, int graceSeconds);

// Whether no thread of `pid` woke up (gave up the processor after running)
// during the next `length` of real time: a process that sleeps in its waits
// stays still, one that polls or beats does not.
// Under ThreadSanitizer every process has a thread of the sanitizer's own
// that wakes several times a second, so no process is ever still: tests of
// stillness skip there.
bool StillFor(pid_t pid, std::chrono::milliseconds length);
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerWakesEveryProcess = true;
#else
inline constexpr bool kSanitizerWakesEveryProcess = false;
#endif

// What a tool printed and how it ended.
struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// "NAME=value" settings added to one program's environment, such as
// QUILLMOOR_FAIL (platform/base/FailureInjection.h).
using EnvironmentSettings = std::vector<std::string>;

// Runs `program` (a path, or a bare name looked up in $PATH) with
// `arguments`, and `environment` added to the test's own, until it ends (at
// most a minute; then it is killed and the exit code is -1). Its standard
// output and error are caught in files under `scratch`, named after the
// program, so two tools of one name must not run at once on one scratch
// directory.
ToolResult RunTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& scratch, const EnvironmentSettings& environment = {});

}  // namespace quilltest
