// The commands of quillctl, which drives the system for people who run it
// without the organizer and for scripts. Each prints its result on one line
// and returns the process exit code: 0 on success, non-zero with the
// system's message when the engine gives no answer.
#pragma once

#include <string>
#include <vector>

namespace control {

using Arguments = std::vector<std::string>;

// "start": brings the system into service as the organizer's start does.
int Start(const Arguments& arguments);

// Runs the command named by arguments[0]; prints the usage for an unknown one.
int RunCommand(const Arguments& arguments);

}  // namespace control
