/*
 * Appends text lines to named files in one directory and reads them back; both ways go through
 * ShellJournalPath, so even a read asks for the directory to be made.
 */
#include "platform/device/ShellJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "platform/device/Device.h"

namespace platform {

std::filesystem::path ShellJournalPath(const char* name) {
    std::filesystem::path dir = DeviceRoot() / "shell";
    CreatePrivateDirectories(dir);
    return dir / name;
}

bool AppendJournalLine(const char* name, const std::string& jsonObject) {
    int fd = ::open(ShellJournalPath(name).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The line feed joins the text before the write, so one call carries both.
    std::string line = jsonObject + "\n";
    bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written;
}

std::vector<std::string> ReadJournalLines(const char* name) {
    std::vector<std::string> lines;
    // A journal that cannot be opened gives an empty list.
    std::ifstream in(ShellJournalPath(name));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace platform
