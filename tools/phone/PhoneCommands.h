// The commands of quillphone, the phone around the system: each takes the
// command's arguments, prints its result on standard output (JSON with
// --json) and returns the process exit code (0 done, 1 refused by the
// device, 2 a bad command line).
#pragma once

#include <string>
#include <vector>

#include "tools/phone/CommandLine.h"

namespace phone {

// "install": puts the built programs onto the device and creates what a phone
// has from the factory.
int Install(const Arguments& arguments);

// Runs the command named by arguments[0]; prints the usage for an unknown one.
int RunCommand(const Arguments& arguments);

}  // namespace phone
