#include "platform/desktop/DesktopLibraries.h"

#include <dlfcn.h>

#include <string>

#include "platform/base/DebugOutput.h"
#include "platform/base/Utf.h"

namespace platform {
namespace {

void Debug(const std::string& text) { OutputDebugStringW(FromUtf8("desktop libraries: " + text + "\n")); }

// Loads `file` and fills `calls` through `resolve`; the table, or nullptr
// when the library or one of its calls is missing. Never unloaded: the
// library's own threads may run until the process ends.
template <typename Calls, typename Resolve>
const Calls* Load(const char* file, Resolve resolve) {
    void* library = ::dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        const char* why = ::dlerror();
        Debug(std::string(file) + " cannot be loaded: " + (why != nullptr ? why : "unknown"));
        return nullptr;
    }
    auto* calls = new Calls;
    const char* missing = resolve(library, *calls);
    if (missing != nullptr) {
        Debug(std::string(file) + " has no " + missing);
        delete calls;
        return nullptr;
    }
    return calls;
}

// Sets each call of the table from the library; the name of the first one
// missing, or nullptr.
#define QUILL_RESOLVE_CALL(name)                                                       \
    calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));        \
    if (calls.name == nullptr) return #name;

const char* ResolveSdBus(void* library, SdBusCalls& calls) {
    QUILL_SD_BUS_CALLS(QUILL_RESOLVE_CALL)
    return nullptr;
}

const char* ResolveCanberra(void* library, CanberraCalls& calls) {
    QUILL_CANBERRA_CALLS(QUILL_RESOLVE_CALL)
    return nullptr;
}

#undef QUILL_RESOLVE_CALL

}  // namespace

const SdBusCalls* LoadSdBus() {
    static const SdBusCalls* calls = Load<SdBusCalls>("libsystemd.so.0", ResolveSdBus);
    return calls;
}

const CanberraCalls* LoadCanberra() {
    static const CanberraCalls* calls = Load<CanberraCalls>("libcanberra.so.0", ResolveCanberra);
    return calls;
}

}  // namespace platform
