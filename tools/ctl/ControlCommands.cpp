#include "tools/ctl/ControlCommands.h"

#include <cstdio>

#include "foundation/settings.h"
#include "platform/Utf.h"

namespace control {
namespace {

int Usage() {
    std::fputs(
        "usage: quillctl COMMAND\n"
        "  start      prepare the settings and bring the system into service\n",
        stderr);
    return 2;
}

}  // namespace

int Start(const Arguments& /*arguments*/) {
    if (GetInstallDir().empty()) {
        std::fputs("quillctl: Quillmoor is not installed on this device (run: quillphone install)\n", stderr);
        return 1;
    }
    PrepareSettings();
    std::printf("in service: output directory %s\n", platform::ToUtf8(OutputDir()).c_str());
    return 0;
}

int RunCommand(const Arguments& arguments) {
    if (arguments.empty()) return Usage();
    const std::string& command = arguments[0];
    Arguments rest(arguments.begin() + 1, arguments.end());
    if (command == "start") return Start(rest);
    return Usage();
}

}  // namespace control
