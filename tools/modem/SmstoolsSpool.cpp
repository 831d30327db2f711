#include "tools/modem/SmstoolsSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "tools/modem/ModemLog.h"
#include "tools/modem/SmstoolsFile.h"

namespace modem {
namespace {

// Larger files are no SMS; reading stops there.
constexpr std::uintmax_t kLargestFile = 1 << 20;

bool WriteWhole(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

SmstoolsSpool::SmstoolsSpool(std::filesystem::path spool, bool keep) : spool_(std::move(spool)), keep_(keep) {}

bool SmstoolsSpool::Exists(std::string* error) const {
    std::error_code ignored;
    for (const char* name : {"incoming", "outgoing"}) {
        if (!std::filesystem::is_directory(spool_ / name, ignored)) {
            *error = "no smstools spool at " + spool_.string() + ": " + (spool_ / name).string() + " is missing";
            return false;
        }
    }
    return true;
}

bool SmstoolsSpool::DeliverFile(SmsBridge& bridge, const std::filesystem::path& file) const {
    std::error_code failed;
    std::uintmax_t size = std::filesystem::file_size(file, failed);
    if (failed) {
        LogError("not delivered: " + file.string() + ": " + failed.message());
        return false;
    }
    if (size > kLargestFile) {
        LogError("not delivered: " + file.string() + ": the file is larger than 1 MiB");
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string content(static_cast<std::size_t>(size), '\0');
    if (!in.read(content.data(), static_cast<std::streamsize>(content.size()))) {
        LogError("not delivered: " + file.string() + ": the file cannot be read");
        return false;
    }
    std::string error;
    std::optional<phone::IncomingSms> sms = ParseSmstoolsReceived(content, &error);
    if (!sms) {
        LogError("not delivered: " + file.string() + ": " + error);
        return false;
    }
    SmsBridge::Outcome outcome = bridge.Deliver(*sms, file.string());
    if (outcome != SmsBridge::Outcome::kDelivered && outcome != SmsBridge::Outcome::kAlreadyDelivered) return false;
    if (!keep_ && !std::filesystem::remove(file, failed) && failed) {
        LogError("delivered, yet " + file.string() + " cannot be removed: " + failed.message());
    }
    return true;
}

std::size_t SmstoolsSpool::DeliverAll(SmsBridge& bridge) const {
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(spool_ / "incoming", ignored)) {
        std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(ignored) || name.starts_with(".")) continue;
        files.emplace_back(entry.last_write_time(ignored), entry.path());
    }
    std::sort(files.begin(), files.end());
    std::size_t failures = 0;
    for (const auto& [time, path] : files) {
        if (!DeliverFile(bridge, path)) ++failures;
    }
    return failures;
}

bool SmstoolsSpool::WriteOutgoing(const std::u16string& to, const std::u16string& text, std::string* error) const {
    static std::atomic<unsigned> counter{0};
    std::string pattern = (spool_ / ".quillmodem-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = "no file can be made in " + spool_.string() + ": " + std::strerror(errno);
        return false;
    }
    bool written = WriteWhole(fd, SmstoolsOutgoing(to, text)) && fsync(fd) == 0;
    // smsd runs as its own user: the file must be readable for it.
    written = fchmod(fd, 0644) == 0 && written;
    close(fd);
    std::string name = "quillmodem-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                       std::filesystem::path(pattern).filename().string().substr(12);
    std::filesystem::path target = spool_ / "outgoing" / name;
    if (!written || std::rename(pattern.c_str(), target.c_str()) != 0) {
        *error = "the outgoing file " + target.string() + " cannot be written: " + std::strerror(errno);
        unlink(pattern.c_str());
        return false;
    }
    return true;
}

}  // namespace modem
