#include "platform/shell/Shell.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/FailureInjection.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "platform/device/FileSystem.h"
#include "platform/device/ProgramStart.h"
#include "platform/device/ShellJournal.h"

extern char** environ;

namespace {

// The variable of the started program's environment that carries its show state.
constexpr char kShowStateVariable[] = "QUILLMOOR_SHOW_STATE";

// This program's environment with the show state for the started program
// in place of any that this program inherited itself.
std::vector<std::string> StartedEnvironment(int showState) {
    std::vector<std::string> variables;
    const std::string prefix = std::string(kShowStateVariable) + "=";
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).starts_with(prefix)) continue;
        variables.emplace_back(*variable);
    }
    variables.push_back(prefix + std::to_string(showState));
    return variables;
}

}  // namespace

int StartupShowState() {
    static std::once_flag taken;
    static int showState = SW_SHOW;
    std::call_once(taken, [] {
        if (const char* value = std::getenv(kShowStateVariable)) {
            showState = std::atoi(value);
            ::unsetenv(kShowStateVariable);
        }
    });
    return showState;
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
    if (platform::ShouldFail("ShellExecuteEx")) return FALSE;
    if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFO) || info->lpFile == nullptr ||
        *info->lpFile == u'\0') {
        return FALSE;
    }
    std::string parameters = info->lpParameters != nullptr ? platform::ToUtf8(info->lpParameters) : "";
    std::vector<std::string> environment = StartedEnvironment(info->nShow);
    if (!platform::StartDetachedProgram(platform::HostPath(info->lpFile), platform::SplitParameters(parameters),
                                        &environment)) {
        return FALSE;
    }
    // Kept after the start, so that the journal names only programs that
    // were started; a journal that cannot be written costs the start nothing.
    platform::Json line = {{"file", platform::ToUtf8(info->lpFile)}, {"parameters", parameters}};
    platform::AppendJournalLine(kStartedProgramsJournal, platform::JsonLine(line));
    return TRUE;
}
