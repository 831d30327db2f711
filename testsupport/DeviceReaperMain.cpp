// quill_device_reaper: the watcher of testsupport/DeviceReaper.h.
//
// Reads device roots, one a line, from standard input until the test
// program that started it has ended (end of input), then kills every process
// whose environment names one of them as QUILLMOOR_DEVICE, until none is
// left (a killed program may have started another meanwhile), and removes
// the devices' directories.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Whether the process `pid` names one of `markers` in its environment.
bool NamesADevice(const std::filesystem::path& process, const std::set<std::string>& markers) {
    std::ifstream in(process / "environ");
    std::stringstream text;
    text << in.rdbuf();
    std::string entry;
    while (std::getline(text, entry, '\0')) {
        if (markers.count(entry) != 0) return true;
    }
    return false;
}

// Kills the processes of the devices; false when none was left.
bool KillDeviceProcesses(const std::set<std::string>& markers) {
    bool killed = false;
    std::error_code error;
    std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name == self || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        if (!NamesADevice(entry.path(), markers)) continue;
        if (::kill(static_cast<pid_t>(std::stoi(name)), SIGKILL) == 0) killed = true;
    }
    return killed;
}

}  // namespace

int main() {
    // Only the end of the test program ends the watch.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(signal, SIG_IGN);
    std::set<std::string> markers;
    std::set<std::filesystem::path> roots;
    for (std::string root; std::getline(std::cin, root);) {
        if (root.empty()) continue;
        markers.insert("QUILLMOOR_DEVICE=" + root);
        roots.insert(root);
    }
    for (int round = 0; round < 100 && KillDeviceProcesses(markers); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const auto& root : roots) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    return 0;
}
