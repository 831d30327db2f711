#include "testsupport/TestDevice.h"

#include <unistd.h>

#include <cstdlib>

#include "foundation/fatal.h"
#include "platform/Device.h"
#include "platform/FailureInjection.h"
#include "platform/Utf.h"

namespace quilltest {

FatalErrorRaised::FatalErrorRaised(std::string raisedText, std::string raisedPlace)
    : std::runtime_error(raisedText + " at " + raisedPlace),
      text(std::move(raisedText)),
      place(std::move(raisedPlace)) {}

ScopedDevice::ScopedDevice() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quilltest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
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
    SetFatalErrorHandler([](std::u16string_view text, std::u16string_view place) {
        throw FatalErrorRaised(platform::ToUtf8(text), platform::ToUtf8(place));
    });
}

ScopedDevice::~ScopedDevice() {
    SetFatalErrorHandler({});
    platform::ClearFailures();
    std::error_code ignored;
    // The device's sockets and locks live outside it, in the runtime directory.
    std::filesystem::remove_all(platform::RuntimeDir(), ignored);
    std::filesystem::remove_all(root_, ignored);
    for (const auto& [name, previous] : previousEnvironment_) {
        if (previous) {
            ::setenv(name.c_str(), previous->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

std::filesystem::path TestProgramDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace quilltest
