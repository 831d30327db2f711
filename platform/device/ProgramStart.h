// Starting a host program detached from the caller, as the phone's shell
// starts programs: in a session of its own, with the caller's environment
// (and so its device) but none of its standard streams, reaped when it ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)  // the interface libquill_platform.so exports

namespace platform {

// Starts `program` with `arguments` (argv[1] on) and returns without
// waiting. A `program` without a "/" is looked up in $PATH. Standard input
// and output are /dev/null; standard error is appended to
// <device>/shell/programs.log (or /dev/null when that cannot be opened), so
// a started program holds no pipe of its starter open and its reports are
// kept. The program gets `environment` ("NAME=value" each) when one is
// given, else the caller's own. False when the program cannot be started.
bool StartDetachedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>* environment = nullptr);

// Runs `program` (looked up in $PATH when it has no "/") with `arguments`
// to its end, for up to `timeoutMs`, and gives its standard output in
// `output`; its standard error goes to /dev/null. False when it could not
// be started, did not end in time (it is killed then) or ended with another
// exit code than 0.
bool RunProgramForOutput(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         int timeoutMs, std::string* output);

// Splits a command line's parameters into arguments as the phone's shell
// hands them on: blanks separate them, a pair of double quotes keeps blanks
// inside one, and \" is a double quote within an argument.
std::vector<std::string> SplitParameters(std::string_view parameters);

}  // namespace platform

#pragma GCC visibility pop
