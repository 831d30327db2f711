/*
 * Puts the phone's settings on the shared device tools: "--json" joins each command's flags,
 * errors carry this program's name, and wrong usage ends with exit code 2, while other failures
 * pass their own code.
 */
#include "tools/phone/CommandLine.h"

#include "tools/device/ToolErrors.h"
#include "tools/phone/ProgramName.h"

namespace phone {
namespace {

std::vector<std::string> WithJson(std::vector<std::string> flags) {
    flags.emplace_back("--json");
    return flags;
}

}  // namespace

CommandLine::CommandLine(const Arguments& arguments, const std::vector<std::string>& valueOptions,
                         const std::vector<std::string>& flags, bool positionalBytes)
    : devicetools::CommandLine(arguments, valueOptions, WithJson(flags), positionalBytes) {}

int UsageError(const std::string& message) { return ToolError(message, 2); }

int ToolError(const std::string& message, int exitCode) {
    return devicetools::ReportError(ProgramName(), message, exitCode);
}

}  // namespace phone
