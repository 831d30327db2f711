// Running a helper program of an SMS stack (gammu-smsd-inject) to its end.
#pragma once

#include <string>
#include <vector>

namespace modem {

// Runs `command` (its first word looked up in PATH), its output going to
// ours, and waits up to `timeoutSeconds` for it (then kills it). True when
// it exited with 0; otherwise false with the reason in `*error`.
bool RunProgram(const std::vector<std::string>& command, int timeoutSeconds, std::string* error);

// Whether `program` is found in PATH (or is an executable path).
bool ProgramFound(const std::string& program);

}  // namespace modem
