// quillmodem's command line: which stack to bridge, its options, and the
// usage text that documents them (an interface that scripts rely on: keep
// its options and exit codes, extend them).
//
// Exit codes: 0 done (or stopped by SIGTERM, SIGINT or SIGHUP); 1 the stack
// or the device is not there, or a received message was not delivered
// (it is left where the stack keeps it); 2 a bad command line; 3
// (phone::kRuleClientEndedExitCode) a rule client ended the program while
// it processed a message, which the device then holds with its rules still
// to run.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tools/device/CommandLine.h"

namespace modem {

struct ModemOptions {
    bool keep = false;                                        // --keep
    std::chrono::milliseconds retryAfter{10000};              // --retry-after SECONDS
    std::chrono::milliseconds poll{1000};                     // --poll SECONDS
    std::string gammuConfig;                                  // --gammu-config FILE
};

// Runs quillmodem with its arguments (those after the program name);
// returns the exit code.
int RunModem(const devicetools::Arguments& arguments);

// The per-stack runs; each returns the exit code.
int RunSmstools(const std::string& spool, const std::vector<std::string>& event, const ModemOptions& options);
int RunGammu(const std::vector<std::string>& names, const ModemOptions& options);
int RunModemManager(const ModemOptions& options);

}  // namespace modem
