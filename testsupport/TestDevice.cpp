/*
 * Turns fatal error reports into C++ exceptions while a ScopedDevice lives, and finds the
 * directory of the running program through the process's own executable link.
 */
#include "testsupport/TestDevice.h"

#include <utility>

#include "foundation/FatalError.h"
#include "platform/base/Utf.h"

namespace quilltest {

// The base is initialised first, so it copies both strings before the members move them away.
FatalErrorRaised::FatalErrorRaised(std::string raisedText, std::string raisedPlace)
    : std::runtime_error(raisedText + " at " + raisedPlace),
      text(std::move(raisedText)),
      place(std::move(raisedPlace)) {}

ScopedDevice::ScopedDevice() {
    SetFatalErrorHandler([](std::u16string_view text, std::u16string_view place) {
        throw FatalErrorRaised(platform::ToUtf8(text), platform::ToUtf8(place));
    });
}

ScopedDevice::~ScopedDevice() { SetFatalErrorHandler({}); }

std::filesystem::path TestProgramDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace quilltest
