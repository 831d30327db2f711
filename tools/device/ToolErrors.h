// How the device's tools report what went wrong: one line on standard error,
// "PROGRAM: what is wrong: what to do", and where the command line asked for
// JSON (--json) also one object on standard output, {"error": TEXT,
// "exit_code": N}, so that a script that reads the output as JSON reads the
// failure too.
#pragma once

#include <string>

#include "tools/device/CommandLine.h"

namespace devicetools {

// Whether errors are also written as JSON; set once the command line is
// known. Off until set.
void SetJsonErrors(bool on);
// On when `arguments` hold "--json" before any "--".
void SetJsonErrorsFrom(const Arguments& arguments);

// Reports `message` as above and returns `exitCode`.
int ReportError(const char* program, const std::string& message, int exitCode);

}  // namespace devicetools
