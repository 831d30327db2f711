/*
 * Puts the phone's library calls on the dynamic loader: a file name is resolved to a host path,
 * dlopen turns that into the handle, and dlsym and dlclose take the same handle back. No table of
 * modules is kept here, so the loader's own reference counts decide when a library may be
 * unmapped.
 */
#include "platform/device/Library.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/base/FailureInjection.h"
#include "platform/device/FileSystem.h"
#include "platform/base/Utf.h"

namespace {

std::filesystem::path ProgramDir() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// Where a library file name is found on the device, or "" when nowhere.
std::filesystem::path FindLibrary(std::u16string_view fileName) {
    // With an error code, a path that cannot be examined counts as not found instead of throwing.
    std::error_code error;
    if (fileName.find(u'\\') != std::u16string_view::npos) {
        std::filesystem::path path = platform::HostPath(fileName);
        return std::filesystem::exists(path, error) ? path : std::filesystem::path();
    }
    // The name is used as spelled here, while HostPath below matches any letter case.
    std::filesystem::path local = ProgramDir() / platform::ToUtf8(fileName);
    if (std::filesystem::exists(local, error)) return local;
    std::filesystem::path system = platform::HostPath(u"\\Windows\\" + std::u16string(fileName));
    return std::filesystem::exists(system, error) ? system : std::filesystem::path();
}

}  // namespace

HMODULE LoadLibraryW(std::u16string_view fileName) {
    if (platform::ShouldFail("LoadLibraryW")) return nullptr;
    std::filesystem::path path = FindLibrary(fileName);
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function fail the load, not a later call.
    return static_cast<HMODULE>(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
}

FARPROC GetProcAddressW(HMODULE module, std::u16string_view name) {
    // In glibc a null handle is RTLD_DEFAULT, which would search the whole program.
    if (module == nullptr || platform::ShouldFail("GetProcAddressW")) return nullptr;
    return reinterpret_cast<FARPROC>(::dlsym(module, platform::ToUtf8(name).c_str()));
}

namespace platform {

void KeepModuleLoaded(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return;
    // A second reference that is never dropped, and the flag that makes
    // dlclose leave the library where it is.
    ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace platform

// TRUE means one reference was dropped; the library stays mapped while others remain.
BOOL FreeLibrary(HMODULE module) { return module != nullptr && ::dlclose(module) == 0 ? TRUE : FALSE; }
