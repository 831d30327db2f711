#include "tools/phone/PhoneCommands.h"

#include <algorithm>
#include <cstdio>

#include "platform/Device.h"
#include "platform/Utf.h"
#include "tools/device/DeviceInstall.h"

namespace phone {
namespace {

bool HasFlag(const Arguments& arguments, const char* flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

int Usage() {
    std::fputs(
        "usage: quillphone COMMAND [--json]\n"
        "  install    put the built programs onto the device\n",
        stderr);
    return 2;
}

}  // namespace

int Install(const Arguments& arguments) {
    std::vector<std::u16string> installed = devicetools::InstallPrograms(devicetools::RunningProgramDir());
    bool json = HasFlag(arguments, "--json");
    std::string device = platform::DeviceRoot().string();
    if (json) {
        std::printf("{\"device\": \"%s\", \"installed\": [", device.c_str());
        for (std::size_t i = 0; i < installed.size(); ++i) {
            std::printf("%s\"%s\"", i ? ", " : "", platform::ToUtf8(installed[i]).c_str());
        }
        std::printf("]}\n");
    } else {
        std::printf("installed on %s:", device.c_str());
        for (const auto& name : installed) std::printf(" %s", platform::ToUtf8(name).c_str());
        std::printf("\n");
    }
    return 0;
}

int RunCommand(const Arguments& arguments) {
    if (arguments.empty()) return Usage();
    const std::string& command = arguments[0];
    Arguments rest(arguments.begin() + 1, arguments.end());
    if (command == "install") return Install(rest);
    return Usage();
}

}  // namespace phone
