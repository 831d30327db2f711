#include "platform/base/DebugOutput.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/Utf.h"

namespace {

bool DebuggerAttached() {
    // Read once: the environment of a program does not change under it.
    static const bool attached = std::getenv("QUILLMOOR_DEBUG") != nullptr;
    return attached;
}

}  // namespace

void OutputDebugStringW(std::u16string_view text) {
    if (!DebuggerAttached()) return;
    std::string bytes = platform::ToUtf8(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
}
