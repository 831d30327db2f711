/*
 * Moves messages between an smstools spool directory and the device. Incoming files are listed,
 * filtered by age and type, sorted by write time, then read, parsed and handed to the bridge one
 * at a time; a file is removed only after the bridge reports that the device holds its message.
 * Files that are kept, or that are bad in themselves, are remembered with their write time, so
 * repeated passes skip them until they are written again. Outgoing messages are completed under a
 * temporary name and then renamed into place.
 */
#include "tools/modem/SmstoolsSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/base/Utf.h"
#include "tools/modem/ModemLog.h"
#include "tools/modem/SmstoolsFile.h"

namespace modem {
namespace {

// Larger files are no SMS; reading stops there.
constexpr std::uintmax_t kLargestFile = 1 << 20;

// Loops because write may take only part of the bytes or be interrupted by a signal. A result of
// zero counts as failure, so the loop cannot spin without progress.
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
        // Errors are not told apart: a directory that cannot be examined is reported as missing
        // too.
        if (!std::filesystem::is_directory(spool_ / name, ignored)) {
            *error = "no smstools spool at " + spool_.string() + ": " + (spool_ / name).string() + " is missing";
            return false;
        }
    }
    return true;
}

namespace {

// A file name as the log shows it: bytes that are no UTF-8 as \xHH.
std::string Shown(const std::filesystem::path& file) {
    const std::string& name = file.native();
    if (platform::IsValidUtf8(name)) return name;
    std::string shown;
    // The loop variable is unsigned so that high bytes compare as 0x80 and above and print as two
    // digits: 0xFF becomes \xFF. Once a name is invalid, all its non-ASCII bytes are escaped,
    // including those of valid sequences.
    for (unsigned char c : name) {
        if (c < 0x80) {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}

// The content of a received file, or nothing with the reason. `gone` is set
// when the file is not there (any more).
std::optional<std::string> ReadReceived(const std::filesystem::path& file, bool* gone, std::string* error) {
    *gone = false;
    // Never through a link: a link in the spool could hand over any file
    // that this user may read.
    int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *gone = errno == ENOENT;
        *error = errno == ELOOP ? "the file is a symbolic link" : std::strerror(errno);
        return std::nullopt;
    }
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat status {};
    // O_NONBLOCK lets the open return at once for a FIFO that has no writer; this check then turns
    // it away before anything is read. It examines the open descriptor, so the file checked is the
    // file read, even if the name is replaced meanwhile.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = "the file is not a regular file";
        return std::nullopt;
    }
    if (static_cast<std::uintmax_t>(status.st_size) > kLargestFile) {
        *error = "the file is larger than 1 MiB";
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = "the file cannot be read: " + std::string(std::strerror(errno));
            return std::nullopt;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
        // Checked again while reading, because the file may grow after fstat reported its size. At
        // most one buffer beyond the limit is held in memory.
        if (content.size() > kLargestFile) {
            *error = "the file is larger than 1 MiB";
            return std::nullopt;
        }
    }
    return content;
}

}  // namespace

// Returns true when the device holds the message or the file has already gone. `bad` has a meaning
// only when the result is false: it tells a file that would fail again unchanged from a delivery
// worth repeating.
bool SmstoolsSpool::DeliverFile(SmsBridge& bridge, const std::filesystem::path& file, bool* bad) const {
    bool ignored = false;
    bool& refused = bad != nullptr ? *bad : ignored;
    // Assumed for each early return below; only an outcome from the bridge can clear it.
    refused = true;
    // A name that is no UTF-8 cannot be told in the device's texts.
    if (!platform::IsValidUtf8(file.filename().native())) {
        LogError("not delivered: " + Shown(file) + ": the file name is not UTF-8 text");
        return false;
    }
    bool gone = false;
    std::string error;
    std::optional<std::string> content = ReadReceived(file, &gone, &error);
    if (gone) {
        // Two programs of the device look into one spool (smsd's
        // eventhandler and a running bridge, or two bridges): the one that
        // came second finds the file delivered and taken out.
        LogInfo("already taken: " + file.string() + " is gone, delivered by another quillmodem");
        return true;
    }
    if (!content) {
        LogError("not delivered: " + file.string() + ": " + error);
        return false;
    }
    std::optional<phone::IncomingSms> sms = ParseSmstoolsReceived(*content, &error);
    if (!sms) {
        LogError("not delivered: " + file.string() + ": " + error);
        return false;
    }
    SmsBridge::Outcome outcome = bridge.Deliver(*sms, file.string());
    // With kFailed the flag becomes false, so DeliverAll does not remember the file and a later
    // pass tries it again.
    refused = outcome == SmsBridge::Outcome::kRejected;
    if (outcome != SmsBridge::Outcome::kDelivered && outcome != SmsBridge::Outcome::kAlreadyDelivered) return false;
    std::error_code failed;
    // Removal comes after delivery, so a crash between the two leaves the file in place, and the
    // bridge's ledger recognises the message next time. A file that vanished meanwhile gives false
    // without an error code and is not logged.
    if (!keep_ && !std::filesystem::remove(file, failed) && failed) {
        LogError("delivered, yet " + file.string() + " cannot be removed: " + failed.message());
    }
    return true;
}

// Makes one pass over the incoming directory and returns how many files failed in it. Files that
// are too young do not count as failures; `settling` receives the shortest time until one of them
// is old enough, or stays empty when there is none.
std::size_t SmstoolsSpool::DeliverAll(SmsBridge& bridge, std::chrono::seconds settle,
                                      std::optional<std::chrono::milliseconds>* settling) const {
    if (settling != nullptr) settling->reset();
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> files;
    std::error_code ignored;
    std::size_t failures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(spool_ / "incoming", ignored)) {
        std::string name = entry.path().filename().string();
        // Names with a leading dot are passed over without a log line or a failure.
        if (name.starts_with(".")) continue;
        // The entry itself, not what a link points to.
        std::filesystem::file_status status = entry.symlink_status(ignored);
        std::filesystem::file_time_type written = entry.last_write_time(ignored);
        // The write time is part of the match: a file written again under the same name has a new
        // time and is looked at afresh.
        if (auto left = left_.find(entry.path()); left != left_.end() && left->second == written) continue;
        if (std::filesystem::is_symlink(status)) {
            LogError("not delivered: " + Shown(entry.path()) + ": the file is a symbolic link");
            // Remembered so that the same link is logged and counted once, not on every pass.
            left_[entry.path()] = written;
            ++failures;
            continue;
        }
        if (!std::filesystem::is_regular_file(status)) continue;
        auto age = std::filesystem::file_time_type::clock::now() - written;
        if (age < settle) {
            // With a settle time of 2 s and an age of 500 ms, 1500 ms are left. Rounding up keeps
            // a caller that sleeps this long from waking just before the file is due.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(settle - age);
            if (settling != nullptr && (!*settling || left < **settling)) *settling = left;
            continue;
        }
        files.emplace_back(written, entry.path());
    }
    // Oldest first, so messages reach the device in the order their files were written; the path
    // decides between equal times.
    std::sort(files.begin(), files.end());
    for (const auto& [time, path] : files) {
        bool bad = false;
        bool delivered = DeliverFile(bridge, path, &bad);
        // Kept files stay delivered; bad ones stay bad until written again.
        if ((delivered && keep_) || (!delivered && bad)) left_[path] = time;
        if (!delivered) ++failures;
    }
    return failures;
}

bool SmstoolsSpool::WriteOutgoing(const std::u16string& to, const std::u16string& text, std::string* error) const {
    static std::atomic<unsigned> counter{0};
    // The temporary file lies in the spool directory itself, outside "outgoing", so smsd does not
    // pick up a half-written message. A rename within one file system then makes it appear there
    // whole.
    std::string pattern = (spool_ / ".quillmodem-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = "no file can be made in " + spool_.string() + ": " + std::strerror(errno);
        return false;
    }
    // The data is flushed to disk before the rename, so that a crash does not leave a finished
    // name on an incomplete file.
    bool written = WriteWhole(fd, SmstoolsOutgoing(to, text)) && fsync(fd) == 0;
    // smsd runs as its own user: the file must be readable for it.
    written = fchmod(fd, 0644) == 0 && written;
    close(fd);
    // The process id and the counter separate processes and calls. The prefix ".quillmodem-" has
    // 12 characters, so substr(12) leaves the six random ones that mkstemp chose, which also keeps
    // names apart when a process id is used again.
    std::string name = "quillmodem-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
                       std::filesystem::path(pattern).filename().string().substr(12);
    std::filesystem::path target = spool_ / "outgoing" / name;
    if (!written || std::rename(pattern.c_str(), target.c_str()) != 0) {
        *error = "the outgoing file " + target.string() + " cannot be written: " + std::strerror(errno);
        // The temporary file is removed on failure, so that failed attempts do not pile up in the
        // spool.
        unlink(pattern.c_str());
        return false;
    }
    return true;
}

}  // namespace modem
