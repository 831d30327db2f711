// The arguments of one quillphone command, read by the tools' shared parser
// (tools/device/CommandLine.h) with "--json" a flag of every command, checked
// at the phone's edge so that no command sees a text it cannot hold.
#pragma once

#include <string>
#include <vector>

#include "tools/device/CommandLine.h"

namespace phone {

using Arguments = devicetools::Arguments;

class CommandLine : public devicetools::CommandLine {
public:
    // As devicetools::CommandLine, with "--json" among the flags.
    CommandLine(const Arguments& arguments, const std::vector<std::string>& valueOptions,
                const std::vector<std::string>& flags = {}, bool positionalBytes = false);

    bool Json() const { return Has("--json"); }
};

// Reports "quillphone: <message>" (ReportError, as JSON too under --json)
// and returns exit code 2.
int UsageError(const std::string& message);

// Reports "PROGRAM: <message>" as UsageError does and returns `exitCode`.
int ToolError(const std::string& message, int exitCode);

}  // namespace phone
