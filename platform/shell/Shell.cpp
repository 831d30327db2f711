#include "platform/shell/Shell.h"

#include <string>

#include "platform/base/FailureInjection.h"
#include "platform/base/Json.h"
#include "platform/base/Utf.h"
#include "platform/device/FileSystem.h"
#include "platform/device/ProgramStart.h"
#include "platform/device/ShellJournal.h"

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
    if (platform::ShouldFail("ShellExecuteEx")) return FALSE;
    if (info == nullptr || info->cbSize != sizeof(SHELLEXECUTEINFO) || info->lpFile == nullptr ||
        *info->lpFile == u'\0') {
        return FALSE;
    }
    std::string parameters = info->lpParameters != nullptr ? platform::ToUtf8(info->lpParameters) : "";
    if (!platform::StartDetachedProgram(platform::HostPath(info->lpFile), platform::SplitParameters(parameters))) {
        return FALSE;
    }
    // Kept after the start, so that the journal names only programs that
    // were started; a journal that cannot be written costs the start nothing.
    platform::Json line = {{"file", platform::ToUtf8(info->lpFile)}, {"parameters", parameters}};
    platform::AppendJournalLine(kStartedProgramsJournal, platform::JsonLine(line));
    return TRUE;
}
