// Running a helper program of an SMS stack (gammu-smsd-inject) to its end.
#pragma once

#include <string>
#include <vector>

namespace modem {

// Runs `command` (its first word looked up in PATH) and waits up to
// `timeoutSeconds` for it (then kills it). True when it exited with 0;
// otherwise false with the reason in `*error`, the last line it wrote
// included (its output is kept aside, not shown).
bool RunProgram(const std::vector<std::string>& command, int timeoutSeconds, std::string* error);

// Whether `program` is found in PATH (or is an executable path).
bool ProgramFound(const std::string& program);

}  // namespace modem
