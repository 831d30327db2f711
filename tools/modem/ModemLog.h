// What quillmodem tells: one line per message delivered, sent or refused,
// "quillmodem: " first. What happened goes to standard output, what went
// wrong to standard error, each line flushed at once so a service manager's
// journal shows it as it happens.
#pragma once

#include <string>

namespace modem {

void LogInfo(const std::string& line);
void LogError(const std::string& line);

// Leaves out the LogInfo lines (benchmarks); errors are always told.
void SetInfoLogged(bool logged);

}  // namespace modem
