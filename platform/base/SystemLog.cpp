#include "platform/base/SystemLog.h"

#include <syslog.h>

#include <mutex>
#include <string>
#include <utility>

#include "platform/base/Utf.h"

namespace platform {

namespace {

std::mutex writerMutex;
SystemLogWriter installedWriter;

// openlog keeps the name it is given, so one entry's open, write and close
// must not interleave with another's.
std::mutex systemLogMutex;

}  // namespace

void WriteSystemLogError(std::string_view programName, std::u16string_view text) {
    SystemLogWriter writer;
    {
        std::lock_guard lock(writerMutex);
        writer = installedWriter;
    }
    if (writer) {
        writer(programName, text);
        return;
    }
    const std::string name(programName);
    const std::string bytes = ToUtf8(text);
    std::lock_guard lock(systemLogMutex);
    ::openlog(name.c_str(), LOG_PID, LOG_USER);
    ::syslog(LOG_ERR, "%s", bytes.c_str());
    ::closelog();
}

SystemLogWriter SetSystemLogWriter(SystemLogWriter writer) {
    std::lock_guard lock(writerMutex);
    return std::exchange(installedWriter, std::move(writer));
}

}  // namespace platform
