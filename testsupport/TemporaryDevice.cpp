/*
 * Points the process at a fresh directory and later undoes it, using the saved environment values
 * as the link between constructor and destructor. Each variable's old value is stored before it is
 * overwritten, and put back only after both directories are removed.
 */
#include "testsupport/TemporaryDevice.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"
#include "testsupport/DeviceReaper.h"
#include "testsupport/Environment.h"

namespace quilltest {

TemporaryDevice::TemporaryDevice(std::string_view prefix, const std::filesystem::path& parent) {
    std::filesystem::path in = parent.empty() ? std::filesystem::temp_directory_path() : parent;
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string;
    // afterwards it holds the real path.
    std::string pattern = (in / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    root_ = pattern;
    WatchDevice(root_);
    const std::pair<const char*, std::string> environment[] = {
        {"QUILLMOOR_DEVICE", root_.string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_ / "no-session-bus").string()},
        {"PULSE_SERVER", "unix:" + (root_ / "no-sound-server").string()},
        {"CANBERRA_DRIVER", "pulse"},
    };
    for (const auto& [name, value] : environment) {
        previousEnvironment_.emplace_back(name, EnvironmentValue(name));
        SetEnvironment(name, value);
    }
    platform::ClearFailures();
}

TemporaryDevice::~TemporaryDevice() {
    platform::ClearFailures();
    // The error_code overloads keep a failed removal from throwing out of the destructor.
    std::error_code ignored;
    // The path only: asking for the directory itself would make it.
    std::filesystem::remove_all(platform::RuntimeDirPath(), ignored);
    std::filesystem::remove_all(root_, ignored);
    for (const auto& [name, previous] : previousEnvironment_) SetEnvironment(name, previous);
}

}  // namespace quilltest
