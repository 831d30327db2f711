#include "testsupport/TestDevice.h"

#include <unistd.h>

#include <cstdlib>

#include "foundation/log.h"
#include "platform/Device.h"
#include "platform/FailureInjection.h"
#include "platform/Utf.h"

namespace quilltest {

FatalErrorRaised::FatalErrorRaised(std::string raisedText, std::string raisedPlace)
    : std::runtime_error(raisedText + " at " + raisedPlace),
      text(std::move(raisedText)),
      place(std::move(raisedPlace)) {}

ScopedDevice::ScopedDevice() {
    if (const char* previous = std::getenv("QUILLMOOR_DEVICE")) {
        hadPreviousDevice_ = true;
        previousDevice_ = previous;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "quilltest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    ::setenv("QUILLMOOR_DEVICE", root_.c_str(), 1);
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
    if (hadPreviousDevice_) {
        ::setenv("QUILLMOOR_DEVICE", previousDevice_.c_str(), 1);
    } else {
        ::unsetenv("QUILLMOOR_DEVICE");
    }
}

std::filesystem::path TestProgramDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace quilltest
