#include "testsupport/TemporaryDevice.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/device/Device.h"
#include "platform/base/FailureInjection.h"

namespace quilltest {

TemporaryDevice::TemporaryDevice(std::string_view prefix, const std::filesystem::path& parent) {
    std::filesystem::path in = parent.empty() ? std::filesystem::temp_directory_path() : parent;
    std::string pattern = (in / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    root_ = pattern;
    const std::pair<const char*, std::string> environment[] = {
        {"QUILLMOOR_DEVICE", root_.string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root_ / "no-session-bus").string()},
        {"PULSE_SERVER", "unix:" + (root_ / "no-sound-server").string()},
        {"CANBERRA_DRIVER", "pulse"},
    };
    for (const auto& [name, value] : environment) {
        const char* previous = std::getenv(name);
        previousEnvironment_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    platform::ClearFailures();
}

TemporaryDevice::~TemporaryDevice() {
    platform::ClearFailures();
    std::error_code ignored;
    // The path only: asking for the directory itself would make it.
    std::filesystem::remove_all(platform::RuntimeDirPath(), ignored);
    std::filesystem::remove_all(root_, ignored);
    for (const auto& [name, previous] : previousEnvironment_) {
        if (previous) {
            ::setenv(name.c_str(), previous->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

}  // namespace quilltest
